// Ctrl-C on POSIX systems: SIGINT, blocked and taken with sigtimedwait.
#include <signal.h>

#include <ctime>

#include "platform/ConsoleInterrupt.h"

namespace platform {
namespace {

sigset_t InterruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

InterruptListener::InterruptListener() {
    const sigset_t set = InterruptSignals();
    // Blocking instead of ignoring SIGINT keeps it pending for sigtimedwait to take.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

InterruptListener::~InterruptListener() {
    const sigset_t set = InterruptSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // a Ctrl-C still pending now ends the program
}

bool InterruptListener::Wait(std::chrono::milliseconds timeout) const {
    const sigset_t set = InterruptSignals();
    // Splits the timeout into whole seconds and leftover nanoseconds: 1500 ms gives 1 and
    // 500000000.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec wait{static_cast<time_t>(seconds.count()),
                        static_cast<long>(std::chrono::nanoseconds(timeout - seconds).count())};
    // A time-out or interruption returns -1, giving false.
    return sigtimedwait(&set, nullptr, &wait) == SIGINT;
}

void InterruptListener::DiscardPending() const {
    const sigset_t set = InterruptSignals();
    const timespec none{0, 0};
    // A zero timeout makes each call return at once, so the loop ends when no SIGINT is pending.
    while (sigtimedwait(&set, nullptr, &none) == SIGINT) {
    }
}

}  // namespace platform
