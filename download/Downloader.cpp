#include "download/Downloader.h"

#include <algorithm>
#include <functional>
#include <new>
#include <system_error>

#include "download/FileIOWin32.h"
#include "download/LinkToFile.h"
#include "platform/FileHandle.h"
#include "platform/FileLimits.h"
#include "platform/PathLimits.h"
#include "platform/SystemError.h"
#include "platform/TextConversion.h"

using nimbrel::kDownloadTrace;

namespace {

std::optional<std::string> NarrowPath(const char16_t* path) {
    const size_t limit = platform::LongestPathUnits();
    const size_t length = platform::Utf16Length(path, limit);
    if (length >= limit) return std::nullopt;
    return platform::Utf16ToUtf8(std::u16string_view(path, length));
}

}  // namespace

// ---- Download -------------------------------------------------------------------------------------

CDownloader::CDownloader(DownloadProgressCallback callback, void* context,
                         const nimbrel::DownloadOptions& options, const nimbrel::DownloadSeams& seams)
    : callback_(callback),
      context_(context),
      seams_(seams),
      trust_(options.extraCaFile),
      expectedSha256_(options.expectedSha256),
      continueEarlier_(options.continueEarlier) {
    // Either leaves fewer certificates trusted: connections that needed them fail their verification.
    if (const auto error = trust_.systemStoreError()) kDownloadTrace.FailWith(kMsgSystemApi, *error);
    if (const auto error = trust_.extraCaFileError()) kDownloadTrace.FailWith(kMsgOpenFile, *error);
}

nRet CDownloader::Run(const char16_t* targetPath, const char16_t* url, const char16_t* userAgent) {
    const auto narrowUrl = platform::Utf16ToUtf8(std::u16string_view(url));
    if (!narrowUrl || narrowUrl->empty())
        return kDownloadTrace.FailWith(kMsgInvalidString, platform::kErrorInvalidParameter);
    userAgent_ = platform::Utf16ToUtf8(std::u16string_view(userAgent)).value_or("");
    startUrl_ = *narrowUrl;

    const auto probed = ResolveFileSize(*narrowUrl);
    if (!probed)
        return Failed() ? kDownloadTrace.Up(totals_.result.load()) : kDownloadTrace.Fail(kMsgNetworkSend);
    // A size this process may not write is refused before the target is touched.
    if (static_cast<uint64_t>(probed->size) > platform::LargestFileAllowed())
        return kDownloadTrace.FailWith(kMsgInvalidData, platform::kErrorFileTooLarge);
    totals_.total = probed->size;

    // A target path the system can't take has no control file either; its open says why.
    const auto narrowTarget = NarrowPath(targetPath);
    const std::string controlPath =
        narrowTarget && !narrowTarget->empty() ? nimbrel::ControlPathOf(*narrowTarget) : std::string();
    const nimbrel::ImageIdentity identity{nimbrel::FileNameFromLink(*narrowUrl), probed->size, probed->etag,
                                          probed->lastModified};
    if (!controlPath.empty()) earlier_ = EarlierRecord(controlPath, identity, targetPath);
    if (!earlier_) {
        // Starting over: an earlier record names data this run replaces.
        if (!controlPath.empty()) {
            if (const nRet r = nimbrel::RemoveControl(controlPath); !IsSuccess(r)) kDownloadTrace.Trace(r);
        }
        // An earlier file goes, unless it is read-only: that one is truncated by the open and keeps
        // its attribute.
        if (narrowTarget) platform::RemoveUnlessReadOnly(*narrowTarget);
    }
    const nimbrel::FileIOPtr file(new (std::nothrow) CFileIOWin32);
    if (!file) return kDownloadTrace.Fail(kMsgCreateObject);
    if (const nRet r =
            file->Open(targetPath, earlier_ ? nimbrel::kOpenReadWrite : nimbrel::kOpenCreateAlways);
        !IsSuccess(r))
        return kDownloadTrace.Up(r);

    const std::string& effectiveUrl = probed->finalUrl.empty() ? *narrowUrl : probed->finalUrl;
    uint32_t count = nimbrel::SegmentCount(probed->size);
    const bool ranged = count > 1 && ProbeRanges(effectiveUrl);
    if (Failed()) return kDownloadTrace.Up(totals_.result.load());
    if (!ranged) count = 1;
    if (earlier_ && !ranged) {
        // One unranged transfer can only start at byte 0: what is on the disk is of no use.
        kDownloadTrace.TraceText("start over: the server no longer honours ranges");
        earlier_.reset();
        if (const nRet r = file->SetSize(0); !IsSuccess(r)) return kDownloadTrace.Up(r);
    }

    // Declared after the file: the hasher and the keeper use it, so they end first on every path.
    std::unique_ptr<nimbrel::PrefixHasher> hasher;
    if (expectedSha256_) {
        hasher.reset(new (std::nothrow) nimbrel::PrefixHasher(*file));
        if (!hasher) return kDownloadTrace.Fail(kMsgCreateObject);
        if (const nRet r = hasher->Start(); !IsSuccess(r)) return kDownloadTrace.Up(r);
        hasher_ = hasher.get();
    }
    // Only a ranged download can continue later, so only it keeps a record.
    std::unique_ptr<nimbrel::ControlKeeper> keeper;
    if (ranged && !controlPath.empty() && probed->size <= nimbrel::kLargestRecordedSize) {
        keeper.reset(new (std::nothrow) nimbrel::ControlKeeper(
            *file, controlPath, identity, [this] { return UnitsOnDisk(); }, seams_.controlInterval));
        if (!keeper) return kDownloadTrace.Fail(kMsgCreateObject);
    }
    const nRet result = RunSegments(*file, effectiveUrl, nimbrel::SplitIntoSegments(probed->size, count),
                                    ranged, keeper.get());
    if (keeper && IsSuccess(result)) {
        // Whole (and checked): nothing is left to continue.
        if (const nRet r = nimbrel::RemoveControl(controlPath); !IsSuccess(r)) kDownloadTrace.Trace(r);
    }
    return result;
}

// ---- Segments -------------------------------------------------------------------------------------

nRet CDownloader::RunSegments(IFileIO& file, const std::string& url,
                              const std::vector<nimbrel::Segment>& segments, bool ranged,
                              nimbrel::ControlKeeper* keeper) {
    // The tasks outlive the worker that uses them: it is joined first, on every path. Either every
    // segment is made and the worker starts, or no request is sent.
    std::vector<std::unique_ptr<SegmentTask>> tasks;
    std::vector<SegmentTask*> running;
    tasks.reserve(segments.size());
    for (uint32_t j = 0; j < segments.size(); ++j) {
        auto task = MakeTask(file, url, segments[j], j, ranged);
        if (!task) {
            RecordFailure(kDownloadTrace.Fail(kMsgCreateObject));
            break;
        }
        running.push_back(task.get());
        prefixTasks_.push_back(task.get());
        tasks.push_back(std::move(task));
    }
    if (hasher_ != nullptr && !Failed()) {
        // What an earlier run left is hashed first, before anything new arrives.
        const std::lock_guard guard(downloadLock_);
        PrefixGrewLocked();
    }
    if (keeper != nullptr && !Failed()) {
        if (const nRet r = keeper->Start(); !IsSuccess(r)) RecordFailure(kDownloadTrace.Up(r));
    }
    std::jthread worker;
    if (!Failed() && !StartWorker(std::move(running), worker))
        RecordFailure(kDownloadTrace.Fail(kMsgCreateObject));

    kDownloadTrace.TraceWaitBegins();
    WaitForSegments();
    if (worker.joinable()) worker.join();
    kDownloadTrace.TraceWaitEnds();
    // What arrived is recorded, whatever the outcome: a failed or cancelled run can be continued.
    if (keeper != nullptr) keeper->Stop();

    if (Failed()) return kDownloadTrace.Up(totals_.result.load());
    uint64_t size = 0;
    if (const nRet r = file.GetSize(&size); !IsSuccess(r)) return kDownloadTrace.Up(r);
    if (size != static_cast<uint64_t>(totals_.total)) return kDownloadTrace.FailWith(kMsgInvalidData, 0);
    return FinishFile(file);
}

// The last bytes hashed, the file synced, and then the digest compared: a file that differs stays
// as it is (the user may want to look at it), but the download failed.
nRet CDownloader::FinishFile(IFileIO& file) {
    nimbrel::Sha256Digest digest{};
    if (hasher_ != nullptr) {
        // The hasher reads the last part from the page cache while this thread waits for the disk
        // to take the file: the two overlap, and the sync at Close finds little left to do.
        hasher_->PrefixGrew(totals_.total);
        file.Flush();
        if (const nRet r = hasher_->Finish(totals_.total, digest); !IsSuccess(r)) return kDownloadTrace.Up(r);
    }
    // Whole only once it is on the disk: closing syncs it, and a failed sync fails the download.
    if (const nRet r = file.Close(); !IsSuccess(r)) return kDownloadTrace.Up(r);
    if (hasher_ == nullptr) return 0;
    computedSha256_ = digest;
    if (digest != *expectedSha256_) return kDownloadTrace.FailWith(kMsgHashMismatch, 0);
    return 0;
}

// An earlier run's record, when this run may continue it: asked for, readable, of this version,
// of the same image and consistent with the target. Every refusal says why in the trace.
std::optional<nimbrel::ControlRecord> CDownloader::EarlierRecord(const std::string& controlPath,
                                                                 const nimbrel::ImageIdentity& identity,
                                                                 const char16_t* targetPath) {
    if (!continueEarlier_) return std::nullopt;
    auto record = nimbrel::ReadControl(controlPath);
    if (!record) {
        kDownloadTrace.TraceText("start over: no usable control file");
        return std::nullopt;
    }
    CFileIOWin32 target;
    uint64_t targetSize = 0;
    if (!IsSuccess(target.Open(targetPath, nimbrel::kOpenRead)) || !IsSuccess(target.GetSize(&targetSize))) {
        kDownloadTrace.TraceText("start over: the target can't be read");
        return std::nullopt;
    }
    target.Close();
    if (const std::string why = nimbrel::WhyNotContinue(*record, identity, targetSize); !why.empty()) {
        kDownloadTrace.TraceText(("start over: " + why).c_str());
        return std::nullopt;
    }
    return record;
}

// The units that are whole on the disk: those inside the written part of the segments, where
// segments that meet count as one part.
std::vector<bool> CDownloader::UnitsOnDisk() {
    std::vector<nimbrel::Segment> written;
    {
        const std::lock_guard guard(downloadLock_);
        for (const SegmentTask* task : prefixTasks_) written.push_back({task->segment.start, task->done});
    }
    return nimbrel::UnitsCovered(written, totals_.total);
}

// The whole part from byte 0 ends in the first segment that is not whole yet.
void CDownloader::PrefixGrewLocked() {
    while (prefixSegment_ < prefixTasks_.size() &&
           prefixTasks_[prefixSegment_]->done >= prefixTasks_[prefixSegment_]->segment.length)
        ++prefixSegment_;
    if (prefixSegment_ == prefixTasks_.size()) {
        hasher_->PrefixGrew(totals_.total);
        return;
    }
    const SegmentTask& task = *prefixTasks_[prefixSegment_];
    hasher_->PrefixGrew(task.segment.start + task.done);
}

std::unique_ptr<SegmentTask> CDownloader::MakeTask(IFileIO& file, const std::string& url,
                                                   const nimbrel::Segment& segment, uint32_t index,
                                                   bool ranged) {
    std::unique_ptr<SegmentTask> task(new (std::nothrow) SegmentTask);
    if (!task) return nullptr;
    task->file = &file;
    task->totals = &totals_;
    task->downloader = this;
    task->index = index;
    task->ranged = ranged;
    task->segment = segment;
    if (earlier_) {
        // The segment goes on from its first unit that is not on the disk.
        task->done = nimbrel::ContinuedLength(earlier_->units, segment);
        task->unitsCounted = nimbrel::UnitsDone(segment, task->done);
        totals_.written += task->done;
    }
    task->buffer.reset(new (std::nothrow) char[nimbrel::kWriteBufferBytes]);
    if (!task->buffer) return nullptr;
    task->transfer = NewSegmentTransfer(url, *task);
    if (!task->transfer) return nullptr;
    return task;
}

bool CDownloader::StartWorker(std::vector<SegmentTask*> tasks, std::jthread& worker) {
    {
        const std::lock_guard guard(waitMutex_);
        ++running_;
    }
    try {
        std::function<void()> body = [this, tasks = std::move(tasks)] { SegmentLoop(tasks); };
        worker = seams_.startThread ? seams_.startThread(std::move(body)) : std::jthread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        const std::lock_guard guard(waitMutex_);
        --running_;
        return false;
    }
}

// ---- Progress, failure and waiting ----------------------------------------------------------------

// Stores the failure and wakes whoever waits: the caller in its wait, the worker in its poll
// (which then removes its transfers and ends).
void CDownloader::RecordFailure(nRet code) {
    {
        const std::lock_guard guard(waitMutex_);
        totals_.result.store(code);
    }
    wake_.notify_all();
    curl_multi_wakeup(multi_.get());
}

nRet CDownloader::ReportLocked() {
    lastReport_ = std::chrono::steady_clock::now();
    if (callback_ == nullptr) return 0;
    const DownloadProgress progress{DownloadProgress::kRunning, 0,
                                    nimbrel::Permille(totals_.written, totals_.total) / 10, totals_.total,
                                    totals_.written};
    const nRet result = callback_(context_, progress);
    if (!IsSuccess(result)) kDownloadTrace.Trace(result);
    return result;
}

// While nothing moves the caller still hears from the download about once per heartbeat, so that
// its answer (a cancel) is taken even from a stalled or backing-off download.
void CDownloader::Heartbeat() {
    const std::lock_guard guard(downloadLock_);
    if (Failed() || std::chrono::steady_clock::now() - lastReport_ < seams_.heartbeat) return;
    if (const nRet result = ReportLocked(); !IsSuccess(result)) RecordFailure(result);
}

// 2^exponent back-off "seconds".
std::chrono::milliseconds CDownloader::Backoff(int exponent) const {
    return seams_.backoffUnit * (int64_t{1} << exponent);
}

// A back-off wait on the caller's thread (during the probes); false when the download failed meanwhile.
bool CDownloader::PauseOnCaller(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    std::unique_lock lock(waitMutex_);
    while (!Failed()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return true;
        const auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now, seams_.heartbeat);
        if (wake_.wait_for(lock, slice, [this] { return Failed(); })) break;
        lock.unlock();
        Heartbeat();
        lock.lock();
    }
    return false;
}

void CDownloader::WaitForSegments() {
    std::unique_lock lock(waitMutex_);
    while (running_ > 0) {
        if (wake_.wait_for(lock, seams_.heartbeat, [this] { return running_ == 0; })) break;
        lock.unlock();
        Heartbeat();
        lock.lock();
    }
}
