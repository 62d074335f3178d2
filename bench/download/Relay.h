// A TCP relay that holds each direction of every connection for a fixed delay, so that loopback
// has the round trip of a distant server (2 × delay). One epoll loop on a thread of its own; the
// bandwidth stays the upstream's (nginx's limit_rate), only the data's arrival is late. This kernel
// has no netem, and a relay in Python tops out near 60 MiB/s: it would measure itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace benchrelay {

class Relay {
  public:
    // Listens on a free loopback port and relays to 127.0.0.1:upstreamPort.
    Relay(uint16_t upstreamPort, std::chrono::milliseconds delay);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    uint16_t port() const { return port_; }

  private:
    void Run(const std::stop_token& stop);

    uint16_t upstreamPort_;
    std::chrono::milliseconds delay_;
    int listener_ = -1;
    int wakeup_ = -1;  // an eventfd that ends the loop
    uint16_t port_ = 0;
    std::jthread loop_;
};

}  // namespace benchrelay
