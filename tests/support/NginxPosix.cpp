// nginx as a child process of the test program.
#include <chrono>
#include <stdexcept>

#include "tests/support/Nginx.h"

namespace testsupport {

struct RunningNginx {
    ChildProcess process;
};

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
        running_.reset(new RunningNginx{
            ChildProcess(std::vector<std::string>{NginxBinary(), "-p", prefix_.path().string() + "/", "-c",
                                                  config_.string(), "-e", errorLog_.string()},
                         std::map<std::string, std::string>{}, prefix_ / "stdout", prefix_ / "stderr")});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (running_->process.Wait(std::chrono::milliseconds(0)) != -1)
                break;  // exited: port taken or bad config
            if (WaitForPort(port_, std::chrono::milliseconds(100))) return;
        }
        running_.reset();
    }
    throw std::runtime_error("nginx did not start: " + ReadFile(errorLog_) + ReadFile(prefix_ / "stderr"));
}

Nginx::~Nginx() = default;  // the child process stops itself

}  // namespace testsupport
