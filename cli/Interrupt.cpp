#include "cli/Interrupt.h"

#include <cstdio>
#include <cstdlib>

#include "cli/Options.h"
#include "core/Translate.h"

namespace nimbrel {

InterruptWatcher::InterruptWatcher(std::chrono::milliseconds grace) : grace_(grace) {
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
    // Further presses while the download was stopping are answered by that one cancel.
    if (interrupted_) listener_.DiscardPending();
}

void InterruptWatcher::Done() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
}

void InterruptWatcher::Watch() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        if (listener_.Wait(std::chrono::milliseconds(100))) break;
    }
    interrupted_ = true;
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, grace_, [this] { return done_; })) return;
    // The download did not stop in time (it may be waiting on a silent server): leave now.
    std::fprintf(stderr, "\n%s\n", Translate("The operation was canceled."));
    std::fflush(stderr);
    std::_Exit(kExitInterrupted);
}

}  // namespace nimbrel
