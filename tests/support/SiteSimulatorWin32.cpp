// The site simulator for a test program under Wine: started on Linux by the broker, for as long as
// this object's connection to it lasts.
#include "tests/support/HostBroker.h"
#include "tests/support/SiteSimulator.h"

namespace testsupport {

struct RunningSimulator {
    HostBroker broker;
};

SiteSimulator::SiteSimulator(SiteSimulatorOptions options)
    : dir_(std::make_unique<TempDir>()), api_(options.api), running_(std::make_unique<RunningSimulator>()) {
    certificates_ = options.certificates ? *options.certificates : MakeCertificates(dir_->path() / "certs");
    // The broker waits until the simulator names its port; nothing has asked it anything yet.
    const auto reply = running_->broker.Ask({{"op", "site_sim"}, {"args", Arguments(options)}});
    port_ = reply.at("port").get<uint16_t>();
    record_ = reply.at("record").get<std::string>();
}

SiteSimulator::~SiteSimulator() {
    running_.reset();
}

}  // namespace testsupport
