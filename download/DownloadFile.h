// The download engine: one URL into one file over up to twenty parallel ranged transfers, with
// progress reports and cancellation through a callback. One blocking call per download.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/ResultCode.h"
#include "download/Sha256.h"

// The record handed to the progress callback; it lives only for the duration of the call.
struct DownloadProgress {
    // The values of `state`. The engine itself only reports kRunning; a caller that reports the
    // start and the end of a download to its own readers uses the other two.
    static constexpr int32_t kStarted = 0;
    static constexpr int32_t kRunning = 1;
    static constexpr int32_t kFinished = 2;

    int32_t state;
    nRet result;  // 0 in the engine's reports
    uint32_t percent;
    int64_t total;
    int64_t written;
};

// Called one call at a time, under the download's lock: whenever the per-mille of written to total
// changes, and about once a second while nothing moves (so that a cancel is seen even then).
// A failure code stops the download and becomes its result.
using DownloadProgressCallback = nRet (*)(void* context, const DownloadProgress& progress);

namespace nimbrel {

// The waits and thread starts of a download. The program keeps the defaults; tests shorten the
// waits so that a back-off of 2^n "seconds" takes 2^n milliseconds.
struct DownloadSeams {
    std::chrono::milliseconds backoffUnit{std::chrono::seconds(1)};  // the "second" of the 2^n back-off
    std::chrono::milliseconds heartbeat{std::chrono::seconds(1)};    // progress report while nothing moves
    long probeTimeoutSeconds = 60;
    long connectTimeoutSeconds = 10;
    long lowSpeedTimeSeconds = 30;  // under 1 byte per second for this long aborts a transfer
    // How often the control file records the units on the disk (a sync of the target each time).
    std::chrono::milliseconds controlInterval{250};
    // Starts the transfer worker, the one thread that runs every segment's requests; empty means
    // std::jthread. It may throw std::system_error.
    std::function<std::jthread(std::function<void()>)> startThread;
};

// What the caller decides for a download; the engine reads no setting itself.
struct DownloadOptions {
    // A CA certificate file trusted besides the system's store (the "CAFile" setting). One that
    // can't be read is traced and the system's store alone is used.
    std::optional<std::string> extraCaFile;
    // The SHA-256 the file must have. With it the engine hashes the file as it arrives, and a
    // file whose digest differs fails the download (message index kMsgHashMismatch) and stays
    // as it is. Without it nothing is hashed. (Initialised so that callers that name only the
    // CA file in braces stay free of warnings.)
    std::optional<Sha256Digest> expectedSha256 = std::nullopt;
    // Continue an interrupted download of the same image from the units its control file
    // (`<target>.nimbrel`) records, when the record fits the image and the target; otherwise, and
    // without it, the target starts over and an earlier control file is replaced.
    bool continueEarlier = false;
};

}  // namespace nimbrel

class CDownloadFile {
  public:
    CDownloadFile() = default;
    explicit CDownloadFile(nimbrel::DownloadOptions options, nimbrel::DownloadSeams seams = {})
        : options_(std::move(options)), seams_(std::move(seams)) {}

    nRet SetCallback(DownloadProgressCallback callback, void* context);
    // Blocks until every transfer has ended. 0 when the file was written whole (and has the
    // expected SHA-256, when the options name one); the file stays in place (whole, partial or
    // different from the expected one) in every case.
    nRet Download(const char16_t* targetPath, const char16_t* url, int32_t reserved1, int32_t reserved2,
                  const char16_t* userAgent);
    // The SHA-256 of the file the last Download wrote whole, when it was asked to check one.
    const std::optional<nimbrel::Sha256Digest>& ComputedSha256() const { return computedSha256_; }

  private:
    DownloadProgressCallback callback_ = nullptr;
    void* context_ = nullptr;
    nimbrel::DownloadOptions options_;
    nimbrel::DownloadSeams seams_;
    std::optional<nimbrel::Sha256Digest> computedSha256_;
};
