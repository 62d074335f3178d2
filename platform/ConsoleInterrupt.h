// Ctrl-C at the console, received by a thread that waits for it instead of by a handler that
// interrupts whatever runs. While a listener lives, Ctrl-C does not end the program.
#pragma once

#include <chrono>

namespace platform {

class InterruptListener {
  public:
    // POSIX: blocks SIGINT in the calling thread, and so in every thread it starts afterwards:
    // create the listener before those threads. Windows: a console control handler.
    InterruptListener();
    // Ctrl-C pressed from now on ends the program as usual again.
    ~InterruptListener();
    InterruptListener(const InterruptListener&) = delete;
    InterruptListener& operator=(const InterruptListener&) = delete;

    // Waits up to `timeout` for a Ctrl-C; true when one came.
    bool Wait(std::chrono::milliseconds timeout) const;
    // Forgets presses that came after the one that was answered.
    void DiscardPending() const;
};

}  // namespace platform
