// nginx for a test program under Wine: started on Linux by the broker, configured as
// NginxPosix.cpp configures it, for as long as this object's connection to the broker lasts. Its
// logs and CA are read through their Windows paths.
#include "tests/support/HostBroker.h"
#include "tests/support/Nginx.h"

namespace testsupport {

struct RunningNginx {
    HostBroker broker;
};

Nginx::Nginx(fs::path documentRoot, NginxOptions options)
    : config_(prefix_ / "nginx.conf"),
      errorLog_(prefix_ / "error.log"),
      accessLog_(prefix_ / "access.log"),
      tls_(options.tls) {
    running_ = std::make_unique<RunningNginx>();
    const auto reply = running_->broker.Ask({{"op", "nginx"},
                                             {"root", documentRoot.string()},
                                             {"tls", options.tls},
                                             {"serverConfig", options.serverConfig},
                                             {"httpConfig", options.httpConfig},
                                             {"workers", options.workers},
                                             {"errorLogLevel", options.errorLogLevel}});
    port_ = reply.at("port").get<uint16_t>();
    accessLog_ = reply.at("accessLog").get<std::string>();
    errorLog_ = reply.at("errorLog").get<std::string>();
    if (tls_) certificates_.ca = reply.at("ca").get<std::string>();
}

Nginx::~Nginx() = default;  // closing the connection stops nginx

}  // namespace testsupport
