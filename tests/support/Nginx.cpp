/*
 * Builds the test nginx's URLs, reads its logs and writes its configuration file. The POSIX
 * constructor calls WriteConfig again for each port it tries, then starts nginx on that file.
 * AccessLog and TlsHandshakeFailures read back what nginx logged.
 */
#include "tests/support/Nginx.h"

#include <fstream>
#include <sstream>

namespace testsupport {

std::string Nginx::Url(std::string_view path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> Nginx::AccessLog() const {
    std::vector<std::string> lines;
    // A log file that is missing or not yet written gives an empty list.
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
    // With one worker, nginx runs as a single process with no master, so that process is the one
    // that was started.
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
    // Every temporary path is under the prefix, so nginx writes nothing outside its own directory.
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
    // serverConfig comes after `root` inside the server block, so its locations serve from the
    // same document root.
    c << "        root " << documentRoot.string() << ";\n"
      << options.serverConfig << "\n"
      << "    }\n"
      << "}\n";
    WriteFile(config_, c.str());
}

}  // namespace testsupport
