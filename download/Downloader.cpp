#include "download/Downloader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "app/TraceLog.h"
#include "app/TraceSite.h"
#include "download/FileIOWin32.h"
#include "download/TransferFailure.h"
#include "platform/Platform.h"

namespace {

constexpr char kSource[] = ".\\DownloadFile";
constexpr TraceSite kTrace{kSource};

constexpr int kProbeAttempts = 8;
constexpr int kMaxBackoffExponent = 8;  // a segment gives up when its exponent passes this
constexpr long kDnsCacheSeconds = 300;
constexpr long kMaxRedirects = 8;
constexpr long kReceiveBufferBytes = 64 * 1024;
constexpr size_t kWriteFailure = static_cast<size_t>(-1);  // any count but the one offered fails the transfer

std::chrono::milliseconds Backoff(std::chrono::milliseconds unit, int exponent) {
    return unit * (1LL << exponent);
}

std::optional<std::string> Narrow(const char16_t* text, size_t capacity) {
    const size_t length = platform::Utf16Length(text, capacity);
    if (length >= capacity) return std::nullopt;
    return platform::Utf16ToUtf8(std::u16string_view(text, length));
}

// Deletes an earlier file at the target, unless it is read-only: that one is truncated by the open
// and keeps its attribute.
void RemoveUnlessReadOnly(const char16_t* path) {
    const auto narrow = Narrow(path, CFileIOWin32::kMaxPath);
    struct stat status {};
    if (!narrow || narrow->empty() || stat(narrow->c_str(), &status) != 0) return;
    if (S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) != 0) unlink(narrow->c_str());
}

size_t DiscardBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* buffer) {
    if (buffer != nullptr) static_cast<std::string*>(buffer)->append(data, size * count);
    return size * count;
}

}  // namespace

// ---- Download -------------------------------------------------------------------------------------

CDownloader::CDownloader(DownloadProgressCallback callback, void* context, const DownloadOptions& options,
                         const DownloadSeams& seams)
    : callback_(callback), context_(context), seams_(seams), trust_(options.extraCaFile) {
    // Either leaves fewer certificates trusted: connections that needed them fail their verification.
    if (const auto error = trust_.systemStoreError()) kTrace.FailWith(kMsgSystemApi, *error);
    if (const auto error = trust_.extraCaFileError()) kTrace.FailWith(kMsgOpenFile, *error);
}

nRet CDownloader::Run(const char16_t* targetPath, const char16_t* url, const char16_t* userAgent) {
    const auto narrowUrl = platform::Utf16ToUtf8(std::u16string_view(url));
    if (!narrowUrl || narrowUrl->empty()) return kTrace.FailWith(kMsgInvalidString, EINVAL);
    userAgent_ = platform::Utf16ToUtf8(std::u16string_view(userAgent)).value_or("");
    startUrl_ = *narrowUrl;

    const auto probed = ResolveFileSize(*narrowUrl);
    if (!probed) return Failed() ? kTrace.Up(totals_.result.load()) : kTrace.Fail(kMsgNetworkSend);
    // A size this process may not write is refused before the target is touched.
    if (static_cast<uint64_t>(probed->size) > platform::LargestFileAllowed())
        return kTrace.FailWith(kMsgInvalidData, EFBIG);
    totals_.total = probed->size;

    RemoveUnlessReadOnly(targetPath);
    const FileIOPtr file(new (std::nothrow) CFileIOWin32);
    if (!file) return kTrace.Fail(kMsgCreateObject);
    if (const nRet r = file->Open(targetPath, kOpenCreateAlways); !IsSuccess(r)) return kTrace.Up(r);

    const std::string& effectiveUrl = probed->finalUrl.empty() ? *narrowUrl : probed->finalUrl;
    uint32_t count = SegmentCount(probed->size);
    const bool ranged = count > 1 && ProbeRanges(effectiveUrl);
    if (Failed()) return kTrace.Up(totals_.result.load());
    if (!ranged) count = 1;
    return RunSegments(*file, effectiveUrl, SplitIntoSegments(probed->size, count), ranged);
}

// ---- Probes ---------------------------------------------------------------------------------------

std::optional<CDownloader::ProbedFile> CDownloader::ResolveFileSize(const std::string& url) {
    std::string current = url;
    for (int attempt = 0; attempt < kProbeAttempts && !Failed(); ++attempt) {
        SizeProbe probe = ProbeFileSize(current);
        switch (probe.outcome) {
            case ProbeOutcome::kDone:
                return ProbedFile{probe.size, current == url ? std::string() : current};
            case ProbeOutcome::kHardFailure:
                return std::nullopt;
            case ProbeOutcome::kRedirect:
                current = std::move(probe.location);
                break;
            case ProbeOutcome::kSoftFailure:
                if (attempt + 1 < kProbeAttempts) PauseOnCaller(Backoff(seams_.backoffUnit, attempt));
                break;
        }
    }
    return std::nullopt;
}

// One header-only GET: the size, a redirect to follow, or why not.
CDownloader::SizeProbe CDownloader::ProbeFileSize(const std::string& url) {
    const CurlEasy handle = NewHandle(url);
    if (!handle) return {ProbeOutcome::kHardFailure, 0, {}};
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, seams_.probeTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CDownloader::OnProbeTransferInfo);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(h);
    if (Failed()) return {ProbeOutcome::kHardFailure, 0, {}};
    if (code != CURLE_OK) {
        LogPrint(L"%S %d %d %d\n", kSource, __LINE__, -1, static_cast<int>(code));
        return {
            IsPermanentTransferError(code) ? ProbeOutcome::kHardFailure : ProbeOutcome::kSoftFailure, 0, {}};
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status == 301 || status == 302) {
        const char* location = nullptr;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
        if (location == nullptr) return {ProbeOutcome::kSoftFailure, 0, {}};
        if (platform::IsHttpsUrl(startUrl_) && !platform::IsHttpsUrl(location)) {
            LogPrint(L"%S %d %d %d\n", kSource, __LINE__, -1, static_cast<int>(status));
            return {ProbeOutcome::kHardFailure, 0, {}};
        }
        return {ProbeOutcome::kRedirect, 0, location};
    }
    if (status >= 200 && status <= 299) {
        curl_off_t length = -1;
        curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length <= 0) return {ProbeOutcome::kSoftFailure, 0, {}};
        return {ProbeOutcome::kDone, static_cast<int64_t>(length), {}};
    }
    LogPrint(L"%S %d %d %d\n", kSource, __LINE__, -1, static_cast<int>(status));
    return {ProbeOutcome::kHardFailure, 0, {}};
}

bool CDownloader::ProbeRanges(const std::string& url) {
    bool ranged = false;
    for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
        if (ProbeRangeSupport(url, ranged) != ProbeOutcome::kSoftFailure) break;
        if (attempt + 1 < kProbeAttempts && !PauseOnCaller(Backoff(seams_.backoffUnit, attempt))) break;
    }
    return ranged;
}

// One HEAD request for the range "0-": the server honours ranges when it names one.
CDownloader::ProbeOutcome CDownloader::ProbeRangeSupport(const std::string& url, bool& ranged) {
    const CurlEasy handle = NewHandle(url);
    if (!handle) return ProbeOutcome::kHardFailure;
    std::string headers;
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_RANGE, "0-");
    curl_easy_setopt(h, CURLOPT_TIMEOUT, seams_.probeTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CollectHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &headers);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CDownloader::OnProbeTransferInfo);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(h);
    if (Failed()) return ProbeOutcome::kHardFailure;
    if (code != CURLE_OK) {
        LogPrint(L"%S %d %d %d\n", kSource, __LINE__, -1, static_cast<int>(code));
        // What no retry cures here, the segments meet again and end the download with.
        return IsPermanentTransferError(code) ? ProbeOutcome::kHardFailure : ProbeOutcome::kSoftFailure;
    }
    ranged = headers.find("Content-Range: bytes") != std::string::npos;
    return ProbeOutcome::kDone;
}

// ---- Segments -------------------------------------------------------------------------------------

nRet CDownloader::RunSegments(IFileIO& file, const std::string& url, const std::vector<Segment>& segments,
                              bool ranged) {
    // Tasks outlive the threads that use them: the threads are joined first, on every path.
    std::vector<std::unique_ptr<SegmentTask>> tasks;
    std::vector<std::jthread> threads;
    tasks.reserve(segments.size());
    threads.reserve(segments.size());
    for (uint32_t j = 0; j < segments.size(); ++j) {
        auto task = MakeTask(file, url, segments[j], j, ranged);
        if (!task) {
            RecordFailure(kTrace.Fail(kMsgCreateObject));
            break;
        }
        if (!StartSegment(*task, threads)) {
            RecordFailure(kTrace.Fail(kMsgCreateObject));
            break;
        }
        tasks.push_back(std::move(task));
    }

    LogPrint(L"%S %d ++++++\n", kSource, __LINE__);
    WaitForSegments();
    threads.clear();
    LogPrint(L"%S %d ------\n", kSource, __LINE__);

    if (Failed()) return kTrace.Up(totals_.result.load());
    uint64_t size = 0;
    if (const nRet r = file.GetSize(&size); !IsSuccess(r)) return kTrace.Up(r);
    if (size != static_cast<uint64_t>(totals_.total)) return kTrace.FailWith(kMsgInvalidData, 0);
    // Whole only once it is on the disk: closing syncs it, and a failed sync fails the download.
    if (const nRet r = file.Close(); !IsSuccess(r)) return kTrace.Up(r);
    return 0;
}

std::unique_ptr<SegmentTask> CDownloader::MakeTask(IFileIO& file, const std::string& url,
                                                   const Segment& segment, uint32_t index, bool ranged) {
    std::unique_ptr<SegmentTask> task(new (std::nothrow) SegmentTask);
    if (!task) return nullptr;
    task->file = &file;
    task->totals = &totals_;
    task->downloader = this;
    task->index = index;
    task->ranged = ranged;
    task->segment = segment;
    task->buffer.reset(new (std::nothrow) char[kWriteBufferBytes]);
    if (!task->buffer) return nullptr;
    task->transfer = NewSegmentTransfer(url, *task);
    if (!task->transfer) return nullptr;
    return task;
}

bool CDownloader::StartSegment(SegmentTask& task, std::vector<std::jthread>& threads) {
    {
        const std::lock_guard guard(waitMutex_);
        ++running_;
    }
    try {
        std::function<void()> body = [this, &task] { SegmentMain(task); };
        threads.push_back(seams_.startThread ? seams_.startThread(std::move(body))
                                             : std::jthread(std::move(body)));
        return true;
    } catch (const std::system_error&) {
        const std::lock_guard guard(waitMutex_);
        --running_;
        return false;
    }
}

// The life of a segment thread: requests until the segment is whole, the download failed, or
// ten requests in a row failed.
void CDownloader::SegmentMain(SegmentTask& task) {
    int backoff = 0;
    bool retry = false;
    while (task.done < task.segment.length) {
        if (Failed()) {
            kTrace.Trace(totals_.result.load());
            break;
        }
        if (backoff > kMaxBackoffExponent) {
            RecordFailure(kTrace.Fail(kMsgNetworkSend));
            break;
        }
        if (retry) {
            if (!PauseOnSegment(Backoff(seams_.backoffUnit, backoff))) continue;
            ++backoff;
            retry = false;
        }
        if (!PrepareRequest(task)) {
            retry = true;
            continue;
        }
        const CURLcode code = curl_easy_perform(task.transfer.get());
        // What arrived before an error is good data: it came in order from an accepted answer.
        if (!WriteBuffered(task)) continue;
        switch (RequestOutcome(task, code)) {
            case Outcome::kDone:
                backoff = std::max(backoff - 2, 0);
                break;
            case Outcome::kTransient:
                retry = true;
                break;
            case Outcome::kPermanent:
                RecordFailure(
                    kTrace.FailWith(kMsgNetworkSend, platform::TransferSystemError(task.transfer.get())));
                break;
        }
    }
    task.transfer.reset();
    {
        const std::lock_guard guard(waitMutex_);
        --running_;
    }
    wake_.notify_all();
}

bool CDownloader::PrepareRequest(SegmentTask& task) {
    task.reply.Reset();
    task.replyChecked = false;
    task.replyAccepted = false;
    task.requestBytes = 0;
    task.buffered = 0;
    if (task.ranged) {
        const ByteRange range = NextRequestRange(task.segment, task.done);
        std::snprintf(task.range, sizeof task.range, "%lld-%lld", static_cast<long long>(range.first),
                      static_cast<long long>(range.last));
        task.expected = {true, range.first, totals_.total};
        return curl_easy_setopt(task.transfer.get(), CURLOPT_RANGE, task.range) == CURLE_OK;
    }
    // The whole file again from byte 0: what this segment counted before is taken back out.
    const std::lock_guard guard(downloadLock_);
    totals_.written -= task.done;
    task.done = 0;
    task.expected = {false, 0, totals_.total};
    return true;
}

CDownloader::Outcome CDownloader::RequestOutcome(const SegmentTask& task, CURLcode code) const {
    const bool whole = task.done >= task.segment.length;
    // The server sent more than the segment needed; what it needed has arrived.
    if (code == CURLE_WRITE_ERROR && whole && task.replyAccepted) return Outcome::kDone;
    if ((task.replyChecked && !task.replyAccepted) ||
        (code == CURLE_OK && !IsExpectedReply(task.reply, task.expected))) {
        LogPrint(L"%S %d %d %d\n", kSource, __LINE__, static_cast<int>(task.index), task.reply.status());
        return IsPermanentStatus(task.reply.status()) ? Outcome::kPermanent : Outcome::kTransient;
    }
    if (code != CURLE_OK) {
        LogPrint(L"%S %d %d %d\n", kSource, __LINE__, static_cast<int>(task.index), static_cast<int>(code));
        return IsPermanentTransferError(code) ? Outcome::kPermanent : Outcome::kTransient;
    }
    // An answer that brought nothing, or an unranged one that ended short of the file, moved nothing on.
    if (task.requestBytes == 0 || (!task.ranged && !whole)) {
        LogPrint(L"%S %d %d %d\n", kSource, __LINE__, static_cast<int>(task.index),
                 static_cast<int>(task.requestBytes));
        return Outcome::kTransient;
    }
    return Outcome::kDone;
}

// ---- Handles --------------------------------------------------------------------------------------

// A handle with what every request of a download shares: the DNS cache, the URL, TLS verification,
// HTTP/1.1 (one connection per segment, header names as the server writes them) and the user agent.
CurlEasy CDownloader::NewHandle(const std::string& url) {
    CurlEasy handle(curl_easy_init());
    if (!handle) return handle;
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_SHARE, share_.get());
    curl_easy_setopt(h, CURLOPT_DNS_CACHE_TIMEOUT, kDnsCacheSeconds);
    if (curl_easy_setopt(h, CURLOPT_URL, url.c_str()) != CURLE_OK) return nullptr;
    // A download that began over https stays on https, through every redirect libcurl follows.
    if (!platform::ApplyTransportSecurity(h, trust_, startUrl_)) return nullptr;
    if (curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) != CURLE_OK) return nullptr;
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DiscardBody);
    if (!userAgent_.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent_.c_str());
    return handle;
}

CurlEasy CDownloader::NewSegmentTransfer(const std::string& url, SegmentTask& task) {
    CurlEasy handle = NewHandle(url);
    if (!handle) return handle;
    CURL* h = handle.get();
    const bool ok =
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CDownloader::OnSegmentData) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &task) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CDownloader::OnSegmentHeader) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &task) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seams_.lowSpeedTimeSeconds) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, seams_.connectTimeoutSeconds) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CDownloader::OnSegmentTransferInfo) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &task) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    if (!ok) return nullptr;
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    return handle;
}

// ---- Callbacks ------------------------------------------------------------------------------------

// A piece of the segment's data: checked once per answer, gathered in the segment's buffer and
// written at its place when the buffer is full or the segment complete. Taking less than offered
// (the segment is whole, or the write failed) ends the transfer with a write error.
size_t CDownloader::OnSegmentData(char* data, size_t size, size_t count, void* taskPointer) {
    auto* task = static_cast<SegmentTask*>(taskPointer);
    if (task == nullptr || task->done + task->buffered >= task->segment.length) return kWriteFailure;
    if (!task->replyChecked) {
        task->replyChecked = true;
        task->replyAccepted = IsExpectedReply(task->reply, task->expected);
    }
    if (!task->replyAccepted || task->downloader->Failed()) return kWriteFailure;

    const size_t offered = size * count;
    size_t taken = 0;
    while (taken < offered) {
        const int64_t room = std::min<int64_t>(kWriteBufferBytes - task->buffered,
                                               task->segment.length - task->done - task->buffered);
        if (room == 0) break;
        const auto n = static_cast<uint32_t>(std::min<int64_t>(static_cast<int64_t>(offered - taken), room));
        std::memcpy(task->buffer.get() + task->buffered, data + taken, n);
        task->buffered += n;
        taken += n;
        const bool full =
            task->buffered == kWriteBufferBytes || task->done + task->buffered == task->segment.length;
        if (full && !task->downloader->WriteBuffered(*task)) return kWriteFailure;
    }
    return taken;
}

// Writes what the segment has gathered at its place, counts it and reports the per-mille when it
// moved, all under the download lock. False when the download has failed (now or before).
bool CDownloader::WriteBuffered(SegmentTask& task) {
    if (task.buffered == 0) return !Failed();
    const std::lock_guard guard(downloadLock_);
    const uint32_t pending = task.buffered;
    task.buffered = 0;
    if (Failed()) return false;
    uint32_t written = 0;
    const nRet writeResult =
        task.file->WriteAt(task.segment.start + task.done, task.buffer.get(), pending, &written);
    if (IsSuccess(writeResult)) {
        task.done += written;
        task.requestBytes += written;
        totals_.written += written;
    }
    nRet callbackResult = 0;
    const auto permille = static_cast<int32_t>(Permille(totals_.written, totals_.total));
    if (permille != totals_.lastPermille) {
        totals_.lastPermille = permille;
        callbackResult = ReportLocked();
    }
    if (!IsSuccess(callbackResult)) {
        RecordFailure(callbackResult);
        return false;
    }
    if (!IsSuccess(writeResult)) {
        // The server announced a size that no file here can hold; the disk is not at fault.
        const uint32_t error = SystemErrorOf(writeResult);
        RecordFailure(platform::IsFileTooLarge(error) ? kTrace.FailWith(kMsgInvalidData, error)
                                                      : kTrace.Up(writeResult));
        return false;
    }
    return true;
}

size_t CDownloader::OnSegmentHeader(char* data, size_t size, size_t count, void* task) {
    static_cast<SegmentTask*>(task)->reply.OnHeaderLine(std::string_view(data, size * count));
    return size * count;
}

// A running request ends as soon as the download has failed (a stalled server included).
int CDownloader::OnSegmentTransferInfo(void* task, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<SegmentTask*>(task)->downloader->Failed() ? 1 : 0;
}

int CDownloader::OnProbeTransferInfo(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* downloader = static_cast<CDownloader*>(self);
    downloader->Heartbeat();
    return downloader->Failed() ? 1 : 0;
}

// ---- Progress, failure and waiting ----------------------------------------------------------------

void CDownloader::RecordFailure(nRet code) {
    {
        const std::lock_guard guard(waitMutex_);
        totals_.result.store(code);
    }
    wake_.notify_all();
}

nRet CDownloader::ReportLocked() {
    lastReport_ = std::chrono::steady_clock::now();
    if (callback_ == nullptr) return 0;
    const DownloadProgress progress{1, 0, Permille(totals_.written, totals_.total) / 10, totals_.total,
                                    totals_.written};
    const nRet result = callback_(context_, progress);
    if (!IsSuccess(result)) kTrace.Trace(result);
    return result;
}

// While nothing moves the caller still hears from the download about once per heartbeat, so that
// its answer (a cancel) is taken even from a stalled or backing-off download.
void CDownloader::Heartbeat() {
    const std::lock_guard guard(downloadLock_);
    if (Failed() || std::chrono::steady_clock::now() - lastReport_ < seams_.heartbeat) return;
    if (const nRet result = ReportLocked(); !IsSuccess(result)) RecordFailure(result);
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

// A back-off wait on a segment thread; it ends early, with false, as soon as a failure is recorded.
bool CDownloader::PauseOnSegment(std::chrono::milliseconds duration) {
    std::unique_lock lock(waitMutex_);
    return !wake_.wait_for(lock, duration, [this] { return Failed(); });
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
