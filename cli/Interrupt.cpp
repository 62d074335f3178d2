#include "cli/Interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "cli/Options.h"
#include "core/Translate.h"

namespace nimbrel {

namespace {

sigset_t InterruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

InterruptWatcher::InterruptWatcher(std::chrono::milliseconds grace) : grace_(grace) {
    const sigset_t set = InterruptSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    thread_ = std::thread(&InterruptWatcher::Watch, this);
}

InterruptWatcher::~InterruptWatcher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        done_ = true;
    }
    changed_.notify_all();
    thread_.join();
    const sigset_t set = InterruptSignals();
    if (interrupted_) {
        // Further presses while the download was stopping are answered by that one cancel.
        const timespec none{0, 0};
        while (sigtimedwait(&set, nullptr, &none) == SIGINT) {
        }
    }
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // a Ctrl-C still pending now ends the tool as usual
}

void InterruptWatcher::Done() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
}

void InterruptWatcher::Watch() {
    const sigset_t set = InterruptSignals();
    const timespec poll{0, 100'000'000};
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        if (sigtimedwait(&set, nullptr, &poll) == SIGINT) break;
    }
    interrupted_ = true;
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, grace_, [this] { return done_; })) return;
    // The download did not stop in time (it may be waiting on a silent server): leave now.
    std::fprintf(stderr, "\n%s\n", Translate("The operation was canceled."));
    std::fflush(stderr);
    _exit(kExitInterrupted);
}

}  // namespace nimbrel
