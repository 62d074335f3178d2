// An nginx of our own on a free loopback port: TLS with a throw-away certificate (or plain HTTP),
// a document root, optional extra configuration, and an access log of what was asked. It runs as
// one foreground process with every writable path in its own temporary directory, so it works as
// root and as any other user, and it is always stopped by the destructor.
//
//   testsupport::NginxOptions options;
//   options.serverConfig = "location = /old { return 301 /file.iso; }";
//   testsupport::Nginx nginx(root, options);
//   setenv("NIMBREL_CA_FILE", nginx.caFile().c_str(), 1);
//   Download(nginx.Url("/old"), ...);
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testsupport {

struct NginxOptions {
    bool tls = true;
    // Directives added inside the server block: locations, redirects, `limit_rate 8m;` ...
    std::string serverConfig;
    // Directives added inside the http block.
    std::string httpConfig;
    // Worker processes; 1 runs nginx as a single process without a master.
    int workers = 1;
    // "info" also logs every TLS handshake a client broke off (see TlsHandshakeFailures).
    std::string errorLogLevel = "warn";
};

// The nginx process as each system starts it (NginxPosix.cpp; NginxWin32.cpp, through the broker).
struct RunningNginx;

class Nginx {
  public:
    explicit Nginx(fs::path documentRoot, NginxOptions options = {});
    ~Nginx();
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    uint16_t port() const { return port_; }
    // "https://127.0.0.1:<port><path>" (http without TLS); `path` starts with "/".
    std::string Url(std::string_view path) const;
    // The CA that signed the server certificate (TLS only): hand it to the client as its extra CA.
    const fs::path& caFile() const { return certificates_.ca; }
    // One line per request: "<method> <uri> <status> <Range header or ->".
    std::vector<std::string> AccessLog() const;
    const fs::path& errorLog() const { return errorLog_; }
    // TLS handshakes that failed, for instance because the client did not trust the certificate
    // (counted only with errorLogLevel "info").
    int TlsHandshakeFailures() const;

  private:
    void WriteConfig(const fs::path& documentRoot, const NginxOptions& options) const;

    TempDir prefix_;
    Certificates certificates_;
    fs::path config_, errorLog_, accessLog_;
    uint16_t port_ = 0;
    bool tls_ = true;
    std::unique_ptr<RunningNginx> running_;
};

}  // namespace testsupport
