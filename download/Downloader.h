// The state of one download: the probes, the transfer worker and what they share.
//
// Threads. The caller's thread runs Run: the probes (Probes.cpp), the split, the start of the one
// transfer worker and the wait for it (Downloader.cpp), with the heartbeat reports while it waits.
// The worker thread runs SegmentLoop: every segment's transfer on one libcurl multi handle, and
// inside curl_multi_perform the callbacks OnSegmentData, OnSegmentHeader and OnSegmentTransferInfo
// (SegmentWorker.cpp). One thread instead of one per segment: the transfers spend their time
// waiting on sockets, and one poll over all of them costs far fewer wake-ups and context switches
// than twenty threads each waiting on its own. The probes run on the same multi handle on the
// caller's thread before the worker starts (their connections stay for the segments); from then
// on the easy handles and the multi handle are used by the worker alone; only curl_multi_wakeup,
// which libcurl allows from any thread, is called on the multi handle elsewhere: a failure recorded
// on any thread wakes the worker (or a probe's poll) with it. The probe callback
// OnProbeTransferInfo runs on the caller's thread. The handles' options are set where
// they are made (TransferOptions.cpp). Shared state: the file, the totals and the progress
// callback under the download lock; the result is atomic; running_ and the caller's wake-ups
// under the wait mutex. With an expected SHA-256 a hasher thread follows the part of the file
// that is whole from byte 0 on (PrefixHasher.h); the worker tells it, under the download lock,
// each time that part grows.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/TraceSite.h"
#include "download/ControlFile.h"
#include "download/ControlKeeper.h"
#include "download/DownloadFile.h"
#include "download/FileIO.h"
#include "download/PrefixHasher.h"
#include "download/ReplyCheck.h"
#include "download/SegmentPlan.h"
#include "platform/Curl.h"
#include "platform/Tls.h"

namespace nimbrel {

// The engine's one trace source: every file of the module traces as "DownloadFile".
inline constexpr TraceSite kDownloadTrace{".\\DownloadFile"};

inline constexpr uint32_t kWriteBufferBytes = 256 * 1024;

}  // namespace nimbrel

// What all segments of a download add up to.
struct TransferTotals {
    int64_t total = 0;         // the probed size
    int64_t written = 0;       // under the download lock
    int32_t lastPermille = 0;  // under the download lock
    std::atomic<nRet> result{0};
};

class CDownloader;

// One segment: its byte range, its transfer and the request in flight. Made by the caller's
// thread before the worker starts, used by the worker alone, freed by the caller once it has ended.
struct SegmentTask {
    enum class State {
        kIdle,        // no request in flight and none due
        kRequesting,  // its transfer is in the multi handle
        kBackingOff,  // asks again at `due`
        kLeft,        // whole, or gave up
    };

    platform::CurlEasy transfer;
    IFileIO* file = nullptr;
    TransferTotals* totals = nullptr;
    CDownloader* downloader = nullptr;
    uint32_t index = 0;
    bool ranged = false;
    nimbrel::Segment segment{};
    int64_t done = 0;          // bytes of this segment written so far
    int backoff = 0;           // the exponent n of the 2^n back-off
    int64_t unitsCounted = 0;  // whole units of `done` already taken off the back-off
    State state = State::kIdle;
    std::chrono::steady_clock::time_point due;  // the end of the back-off
    // Received bytes not yet written: they follow `done`. Writing them in pieces this size keeps
    // the download lock and the write calls to a few per request.
    std::unique_ptr<char[]> buffer;
    uint32_t buffered = 0;

    nimbrel::ReplyHeaders reply;
    nimbrel::ExpectedReply expected{};
    bool replyChecked = false;
    bool replyAccepted = false;
    int64_t requestBytes = 0;
    char range[48] = {};
};

class CDownloader {
  public:
    CDownloader(DownloadProgressCallback callback, void* context, const nimbrel::DownloadOptions& options,
                const nimbrel::DownloadSeams& seams);
    CDownloader(const CDownloader&) = delete;
    CDownloader& operator=(const CDownloader&) = delete;

    bool Ready() const { return global_.ok() && share_.get() != nullptr && multi_ != nullptr; }
    nRet Run(const char16_t* targetPath, const char16_t* url, const char16_t* userAgent);
    // The digest of the file Run wrote whole, when an expected one was given.
    const std::optional<nimbrel::Sha256Digest>& ComputedSha256() const { return computedSha256_; }

  private:
    struct ProbedFile {
        int64_t size;
        std::string finalUrl;  // empty when no redirect was followed
        std::string etag, lastModified;
    };
    enum class ProbeOutcome { kDone, kHardFailure, kSoftFailure, kRedirect };
    struct SizeProbe {
        ProbeOutcome outcome;
        int64_t size = 0;
        std::string location;
        std::string etag = {}, lastModified = {};  // initialised: the failures name neither
    };
    enum class Outcome { kDone, kTransient, kPermanent };

    // Probes (caller's thread).
    std::optional<ProbedFile> ResolveFileSize(const std::string& url);
    SizeProbe ProbeFileSize(const std::string& url);
    bool ProbeRanges(const std::string& url);
    ProbeOutcome ProbeRangeSupport(const std::string& url, bool& ranged);
    CURLcode PerformProbe(CURL* handle);

    // Segments: made, handed to the worker and awaited on the caller's thread.
    nRet RunSegments(IFileIO& file, const std::string& url, const std::vector<nimbrel::Segment>& segments,
                     bool ranged, nimbrel::ControlKeeper* keeper);
    std::unique_ptr<SegmentTask> MakeTask(IFileIO& file, const std::string& url,
                                          const nimbrel::Segment& segment, uint32_t index, bool ranged);
    // The control file (ControlFile.h): what an earlier run left that this one may continue,
    // where each segment starts then, and which units are on the disk now.
    std::optional<nimbrel::ControlRecord> EarlierRecord(const std::string& controlPath,
                                                        const nimbrel::ImageIdentity& identity,
                                                        const char16_t* targetPath);
    std::vector<bool> UnitsOnDisk();
    bool StartWorker(std::vector<SegmentTask*> tasks, std::jthread& worker);
    nRet FinishFile(IFileIO& file);
    void PrefixGrewLocked();  // with the download lock held

    // The worker's loop and each segment's steps in it (worker thread).
    void SegmentLoop(const std::vector<SegmentTask*>& tasks);
    bool DriveTransfers(const std::vector<SegmentTask*>& tasks);
    void TakeFinished();
    void StartDue(const std::vector<SegmentTask*>& tasks);
    int PollTimeout(const std::vector<SegmentTask*>& tasks) const;
    void EndTransfers(const std::vector<SegmentTask*>& tasks);
    void NextStep(SegmentTask& task, bool retry);
    void StartRequest(SegmentTask& task);
    void FinishRequest(SegmentTask& task, CURLcode code);
    bool PrepareRequest(SegmentTask& task);
    Outcome RequestOutcome(const SegmentTask& task, CURLcode code) const;
    bool WriteBuffered(SegmentTask& task);

    // Handles and their options.
    platform::CurlEasy NewHandle(const std::string& url);
    platform::CurlEasy NewSegmentTransfer(const std::string& url, SegmentTask& task);
    static platform::CurlMulti NewTransferMulti();

    // libcurl callbacks.
    static size_t OnSegmentData(char* data, size_t size, size_t count, void* task);
    static size_t OnSegmentHeader(char* data, size_t size, size_t count, void* task);
    static int OnSegmentTransferInfo(void* task, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static int OnProbeTransferInfo(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    // Progress, failure and waiting.
    bool Failed() const { return !IsSuccess(totals_.result.load()); }
    void RecordFailure(nRet code);
    nRet ReportLocked();  // with the download lock held
    void Heartbeat();
    std::chrono::milliseconds Backoff(int exponent) const;
    bool PauseOnCaller(std::chrono::milliseconds duration);
    void WaitForSegments();

    platform::CurlGlobal global_;
    platform::CurlShare share_{CURL_LOCK_DATA_DNS};
    // Every segment's transfer; it also keeps the connections a finished request leaves for reuse.
    const platform::CurlMulti multi_ = NewTransferMulti();
    const DownloadProgressCallback callback_;
    void* const context_;
    const nimbrel::DownloadSeams& seams_;
    const platform::TrustStore trust_;
    std::string userAgent_;
    std::string startUrl_;  // begun over https, the download may not leave https
    const std::optional<nimbrel::Sha256Digest> expectedSha256_;
    std::optional<nimbrel::Sha256Digest> computedSha256_;  // the caller's thread's
    // Run's hasher, made before the worker starts and ended after it; null without an expected digest.
    nimbrel::PrefixHasher* hasher_ = nullptr;
    // The units an earlier run left on the disk, when this run continues it; read by MakeTask.
    std::optional<nimbrel::ControlRecord> earlier_;
    const bool continueEarlier_;
    // The segments in file order, and the first of them that is not whole yet: the end of the
    // whole part from byte 0 lies in it. Under the download lock while the worker runs.
    std::vector<const SegmentTask*> prefixTasks_;
    size_t prefixSegment_ = 0;

    std::mutex downloadLock_;  // the file writes, the totals and the progress callback
    std::chrono::steady_clock::time_point lastReport_;
    TransferTotals totals_;

    std::mutex waitMutex_;  // wakes the caller's waits when a failure is recorded or the worker ends
    std::condition_variable wake_;
    uint32_t running_ = 0;  // 1 while the worker runs
};
