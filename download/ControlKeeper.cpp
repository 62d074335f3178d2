#include "download/ControlKeeper.h"

#include <system_error>

#include "core/TraceSite.h"

namespace nimbrel {

namespace {

constexpr TraceSite kTrace{".\\ControlKeeper"};

}  // namespace

nRet ControlKeeper::Start() {
    try {
        thread_ = std::jthread([this](std::stop_token stop) { Loop(stop); });
    } catch (const std::system_error&) {
        return kTrace.Fail(kMsgCreateObject);
    }
    return 0;
}

void ControlKeeper::Stop() {
    Halt();
    Keep();
}

void ControlKeeper::Halt() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
}

void ControlKeeper::Loop(std::stop_token stop) {
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, stop, interval_, [] { return false; });
        }
        if (stop.stop_requested()) return;
        Keep();
    }
}

// A failed record is traced, not fatal: the download goes on, and the last good record stays.
void ControlKeeper::Keep() {
    std::vector<bool> units = units_();
    if (units == recorded_) return;
    file_.Flush();  // the units taken above are on the disk from here on
    const nRet r = WriteControl(path_, ControlRecord{identity_, units});
    if (!IsSuccess(r)) {
        kTrace.Trace(r);
        return;
    }
    recorded_ = std::move(units);
}

}  // namespace nimbrel
