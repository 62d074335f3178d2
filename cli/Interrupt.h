// Ctrl-C while a download runs. The first one asks the download to stop (the engine's progress
// callback answers "canceled"); if the engine has not returned within the grace period, the tool
// ends at once with status 130. The partial file stays in either case.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/ConsoleInterrupt.h"

namespace nimbrel {

class InterruptWatcher {
  public:
    // Receives Ctrl-C on a thread of its own (platform/ConsoleInterrupt.h). Create it before the
    // download's threads exist.
    explicit InterruptWatcher(std::chrono::milliseconds grace = std::chrono::seconds(2));
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    bool Interrupted() const { return interrupted_.load(); }
    // The download has returned: no forced exit any more.
    void Done();

  private:
    void Watch();

    platform::InterruptListener listener_;  // before the thread that waits on it
    std::chrono::milliseconds grace_;
    std::atomic<bool> interrupted_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace nimbrel
