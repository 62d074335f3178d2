/*
 * Hashes the front of a file on its own thread while the front grows. PrefixGrew raises available_
 * under the mutex and wakes Loop, which hashes from hashed_ to that end outside the lock. Start
 * must succeed before Finish or Stop can act. Finish lets the thread reach `total`, joins it and
 * gives the digest only for exactly `total` bytes. Stop cancels the thread, including mid-read,
 * through the read hook.
 */
#include "download/PrefixHasher.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "core/TraceSite.h"

namespace nimbrel {

namespace {

constexpr TraceSite kTrace{".\\PrefixHasher"};

}  // namespace

nRet PrefixHasher::Start() {
    buffer_.reset(new (std::nothrow) char[kHashReadBytes]);
    if (!buffer_) return kTrace.Fail(kMsgOutOfMemory);
    if (!digest_.Ready()) return kTrace.FailWith(kMsgSystemApi, 0);
    try {
        thread_ = std::jthread([this] { Loop(); });
    } catch (const std::system_error&) {
        return kTrace.Fail(kMsgCreateObject);
    }
    return 0;
}

void PrefixHasher::PrefixGrew(int64_t end) {
    {
        const std::lock_guard guard(mutex_);
        // An end at or below the known one is ignored, so available_ only grows.
        if (end <= available_) return;
        available_ = end;
    }
    wake_.notify_one();
}

nRet PrefixHasher::Finish(int64_t total, Sha256Digest& out) {
    if (!thread_.joinable()) return kTrace.FailWith(kMsgNotInitialized, 0);
    {
        const std::lock_guard guard(mutex_);
        available_ = std::max(available_, total);
        finishing_ = true;
    }
    wake_.notify_one();
    thread_.join();
    if (!IsSuccess(failure_)) return kTrace.Up(failure_);
    // A thread that hashed more or fewer bytes than `total` yields kMsgInvalidData instead of a
    // digest.
    if (hashed_ != total) return kTrace.FailWith(kMsgInvalidData, 0);
    const auto digest = digest_.Final();
    if (!digest) return kTrace.FailWith(kMsgSystemApi, 0);
    out = *digest;
    return 0;
}

void PrefixHasher::Stop() {
    if (!thread_.joinable()) return;
    stopping_.store(true);
    {
        // Taken so that the thread can't miss the wake-up between its test and its wait.
        const std::lock_guard guard(mutex_);
    }
    wake_.notify_one();
    thread_.join();
}

void PrefixHasher::Loop() {
    const HashReadHook onRead = [this](int64_t) -> nRet {
        // The hook is called during reads, so Stop ends even a long range without waiting for it
        // to finish.
        return stopping_.load() ? MakeResult(__LINE__, kMsgCanceled, 0) : 0;
    };
    for (;;) {
        int64_t end;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_.load() || available_ > hashed_ || finishing_; });
            // With finishing_ set and nothing left to hash, the thread ends; hashed_ is written
            // only by this thread.
            if (stopping_.load() || available_ == hashed_) return;  // stopped, or finished
            end = available_;
        }
        const nRet r = HashFileRange(file_, hashed_, end - hashed_, digest_, buffer_.get(), onRead);
        if (!IsSuccess(r)) {
            const std::lock_guard guard(mutex_);
            failure_ = r;
            return;
        }
        hashed_ = end;
    }
}

}  // namespace nimbrel
