#include "tests/support/Nginx.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

std::string NginxBinary() {
    for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx"})
        if (fs::exists(candidate)) return candidate;
    return "nginx";
}

}  // namespace

Nginx::Nginx(fs::path documentRoot, NginxOptions options)
    : config_(prefix_ / "nginx.conf"),
      errorLog_(prefix_ / "error.log"),
      accessLog_(prefix_ / "access.log"),
      tls_(options.tls) {
    if (tls_) certificates_ = MakeCertificates(prefix_ / "certs");
    fs::create_directories(prefix_ / "temp");
    // A port that was free a moment ago may be taken by the time nginx binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreePort();
        WriteConfig(documentRoot, options);
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{NginxBinary(), "-p", prefix_.path().string() + "/", "-c",
                                     config_.string(), "-e", errorLog_.string()},
            std::map<std::string, std::string>{}, prefix_ / "stdout", prefix_ / "stderr");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (process_->Wait(std::chrono::milliseconds(0)) != -1)
                break;  // exited: port taken or bad config
            if (WaitForPort(port_, std::chrono::milliseconds(100))) return;
        }
        process_.reset();
    }
    throw std::runtime_error("nginx did not start: " + ReadFile(errorLog_) + ReadFile(prefix_ / "stderr"));
}

Nginx::~Nginx() = default;  // the child process stops itself

std::string Nginx::Url(std::string_view path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> Nginx::AccessLog() const {
    std::vector<std::string> lines;
    std::ifstream in(accessLog_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int Nginx::TlsHandshakeFailures() const {
    std::ifstream in(errorLog_);
    int failures = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("SSL_do_handshake() failed") != std::string::npos) ++failures;
    return failures;
}

void Nginx::WriteConfig(const fs::path& documentRoot, const NginxOptions& options) const {
    const std::string prefix = prefix_.path().string();
    std::ostringstream c;
    c << "daemon off;\n";
    if (options.workers <= 1) {
        c << "master_process off;\n";
    } else {
        c << "worker_processes " << options.workers << ";\n";
    }
    c << "pid " << prefix << "/nginx.pid;\n"
      << "lock_file " << prefix << "/nginx.lock;\n"
      << "error_log " << errorLog_.string() << " " << options.errorLogLevel << ";\n"
      << "events { worker_connections 1024; }\n"
      << "http {\n"
      << "    default_type application/octet-stream;\n"
      << "    log_format requests '$request_method $uri $status $http_range $connection';\n"
      << "    access_log " << accessLog_.string() << " requests;\n";
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        c << "    " << kind << "_temp_path " << prefix << "/temp/" << kind << ";\n";
    c << "    sendfile on;\n"
      << "    keepalive_requests 100000;\n"
      << options.httpConfig << "\n"
      << "    server {\n"
      << "        listen 127.0.0.1:" << port_ << (tls_ ? " ssl" : "") << ";\n"
      << "        server_name localhost;\n";
    if (tls_) {
        c << "        ssl_certificate " << certificates_.serverCert.string() << ";\n"
          << "        ssl_certificate_key " << certificates_.serverKey.string() << ";\n";
    }
    c << "        root " << documentRoot.string() << ";\n"
      << options.serverConfig << "\n"
      << "    }\n"
      << "}\n";
    WriteFile(config_, c.str());
}

}  // namespace testsupport
