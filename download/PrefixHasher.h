// The SHA-256 of a download, computed while it arrives. The segments fill the file in any order;
// the hasher follows the part that is whole from byte 0 on: each time it grows, the new bytes are
// read back (from the page cache, where they were just written) and hashed on a thread of the
// hasher's own, so that the transfer worker never waits for the digest. At the end only what
// arrived last is left to read.
//
// Threads. Start, Finish and Stop are called by the download's caller thread; PrefixGrew by
// whoever extends the whole part (the transfer worker, under the download lock). The hasher
// thread alone reads the file and owns the digest until it is joined. `available_`, `finishing_`
// and `failure_` are under `mutex_`; `stopping_` is atomic so that a read loop sees it between reads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "core/ResultCode.h"
#include "download/FileIO.h"
#include "download/Sha256.h"

namespace nimbrel {

class PrefixHasher {
  public:
    // `file` must stay open until Finish or Stop has returned.
    explicit PrefixHasher(IFileIO& file) : file_(file) {}
    ~PrefixHasher() { Stop(); }
    PrefixHasher(const PrefixHasher&) = delete;
    PrefixHasher& operator=(const PrefixHasher&) = delete;

    // Starts the hasher thread; a failure code when it or its buffer can't be had.
    nRet Start();
    // Bytes [0, end) of the file are written. A smaller end than before is no news.
    void PrefixGrew(int64_t end);
    // Waits until the first `total` bytes are hashed and gives their digest.
    nRet Finish(int64_t total, Sha256Digest& out);
    // Ends the thread without a digest (a failed or cancelled download).
    void Stop();

  private:
    void Loop();

    IFileIO& file_;
    Sha256 digest_;
    std::unique_ptr<char[]> buffer_;
    int64_t hashed_ = 0;  // the hasher thread's, then the caller's once it is joined

    std::mutex mutex_;
    std::condition_variable wake_;
    int64_t available_ = 0;
    bool finishing_ = false;
    nRet failure_ = 0;
    std::atomic<bool> stopping_{false};
    std::jthread thread_;
};

}  // namespace nimbrel
