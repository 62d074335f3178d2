// The site simulator as a child process of the test program (POSIX systems).
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/SiteSimulator.h"

namespace testsupport {

struct RunningSimulator {
    ChildProcess process;
};

SiteSimulator::SiteSimulator(SiteSimulatorOptions options)
    : dir_(std::make_unique<TempDir>()), api_(options.api), record_(*dir_ / "requests.txt") {
    certificates_ = options.certificates ? *options.certificates : MakeCertificates(dir_->path() / "certs");
    std::vector<std::string> argv = {"python3",  (SourceDir() / "tests/sim/site_sim.py").string(),
                                     "--port",   "0",
                                     "--record", record_.string()};
    const auto arguments = Arguments(options);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    running_.reset(new RunningSimulator{ChildProcess(argv, {}, *dir_ / "sim.out", *dir_ / "sim.err")});
    // The simulator takes a free port itself and names it, so no other server can slip in between.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    constexpr std::string_view kListening = "site_sim listening on 127.0.0.1:";
    while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
        const std::string out = ReadFile(*dir_ / "sim.out");
        if (const auto at = out.find(kListening);
            at != std::string::npos && out.find('\n', at) != std::string::npos)
            port_ = static_cast<uint16_t>(std::stoi(out.substr(at + kListening.size())));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (port_ == 0 || !WaitForPort(port_)) {
        throw std::runtime_error("site simulator did not start: " + ReadFile(*dir_ / "sim.err"));
    }
    ClearRecord();  // the readiness probe is no request
}

SiteSimulator::~SiteSimulator() {
    running_.reset();
}

}  // namespace testsupport
