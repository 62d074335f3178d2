// A connection to tests/support/host_broker.py, which starts the test servers on Linux for a test
// program that runs under Wine. Whatever the broker started for a connection stops when it closes.
// The broker's address and token are in the file that NIMBREL_HOST_BROKER_FILE names (relative to
// the test's working directory), written by the ctest fixture that started it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

namespace testsupport {

class HostBroker {
  public:
    // Connects; throws when no broker is named or none answers.
    HostBroker();
    ~HostBroker();
    HostBroker(const HostBroker&) = delete;
    HostBroker& operator=(const HostBroker&) = delete;

    // Sends `request` (the token is added) and returns the reply; throws on an "error" reply.
    nlohmann::json Ask(nlohmann::json request);

  private:
    uintptr_t socket_;
    std::string token_;
    std::string pending_;  // received bytes after the last reply's line
};

}  // namespace testsupport
