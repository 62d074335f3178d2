// The segment worker: the one thread that drives every segment's requests on one multi handle,
// the check of each answer, and its data gathered and written at its place.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

#include "download/Downloader.h"
#include "download/TransferFailure.h"
#include "platform/FileLimits.h"

using nimbrel::kDownloadTrace;
using nimbrel::kWriteBufferBytes;

namespace {

constexpr int kMaxBackoffExponent = 8;                     // a segment gives up when its exponent passes this
constexpr size_t kWriteFailure = static_cast<size_t>(-1);  // any count but the one offered fails the transfer

using State = SegmentTask::State;

bool InLoop(const SegmentTask* task) {
    return task->state == State::kRequesting || task->state == State::kBackingOff;
}

}  // namespace

// The worker's life: each segment asks for what it lacks, and asks again (at once or after its
// back-off) until it is whole, the download failed, or ten requests of it in a row failed.
void CDownloader::SegmentLoop(const std::vector<SegmentTask*>& tasks) {
    for (SegmentTask* task : tasks) NextStep(*task, false);
    while (!Failed() && std::any_of(tasks.begin(), tasks.end(), InLoop)) {
        if (!DriveTransfers(tasks)) {
            RecordFailure(kDownloadTrace.Fail(kMsgSystemApi));
            break;
        }
    }
    EndTransfers(tasks);
    {
        const std::lock_guard guard(waitMutex_);
        --running_;
    }
    wake_.notify_all();
}

// One turn: move the transfers on, take the requests that ended, start those whose back-off is
// over, then sleep until a socket is ready, a back-off ends, libcurl has a time-out to keep or a
// failure wakes us. False when libcurl itself fails.
bool CDownloader::DriveTransfers(const std::vector<SegmentTask*>& tasks) {
    int active = 0;
    if (curl_multi_perform(multi_.get(), &active) != CURLM_OK) return false;
    TakeFinished();
    StartDue(tasks);
    if (Failed() || std::none_of(tasks.begin(), tasks.end(), InLoop)) return true;
    return curl_multi_poll(multi_.get(), nullptr, 0, PollTimeout(tasks), nullptr) == CURLM_OK;
}

void CDownloader::TakeFinished() {
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        // The message does not survive the removal of its handle.
        CURL* const handle = message->easy_handle;
        const CURLcode code = message->data.result;
        void* task = nullptr;
        curl_easy_getinfo(handle, CURLINFO_PRIVATE, &task);
        if (task != nullptr) FinishRequest(*static_cast<SegmentTask*>(task), code);
    }
}

void CDownloader::StartDue(const std::vector<SegmentTask*>& tasks) {
    const auto now = std::chrono::steady_clock::now();
    for (SegmentTask* task : tasks) {
        if (Failed()) return;
        if (task->state != State::kBackingOff || task->due > now) continue;
        ++task->backoff;
        StartRequest(*task);
    }
}

// Until the first back-off ends, and at least once a heartbeat.
int CDownloader::PollTimeout(const std::vector<SegmentTask*>& tasks) const {
    const auto now = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration wait = seams_.heartbeat;
    for (const SegmentTask* task : tasks)
        if (task->state == State::kBackingOff) wait = std::min(wait, task->due - now);
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    return static_cast<int>(std::clamp<int64_t>(ms, 0, std::numeric_limits<int>::max()));
}

// Every transfer leaves the multi handle before its easy handle goes; a segment that is neither
// whole nor gave up says why it stopped.
void CDownloader::EndTransfers(const std::vector<SegmentTask*>& tasks) {
    for (SegmentTask* task : tasks) {
        if (task->state == State::kRequesting) curl_multi_remove_handle(multi_.get(), task->transfer.get());
        if (task->state != State::kLeft && task->done < task->segment.length)
            kDownloadTrace.Trace(totals_.result.load());
        task->state = State::kLeft;
        task->transfer.reset();
    }
}

// What a segment does after a request: leave the loop when whole, give up after ten failures in a
// row, wait 2^n "seconds" after a failure, else ask for the rest at once.
void CDownloader::NextStep(SegmentTask& task, bool retry) {
    task.state = State::kIdle;
    if (task.done >= task.segment.length) {
        task.state = State::kLeft;
        return;
    }
    if (Failed()) return;
    if (task.backoff > kMaxBackoffExponent) {
        task.state = State::kLeft;
        RecordFailure(kDownloadTrace.Fail(kMsgNetworkSend));
        return;
    }
    if (retry) {
        task.state = State::kBackingOff;
        task.due = std::chrono::steady_clock::now() + Backoff(task.backoff);
        return;
    }
    StartRequest(task);
}

void CDownloader::StartRequest(SegmentTask& task) {
    if (!PrepareRequest(task) || curl_multi_add_handle(multi_.get(), task.transfer.get()) != CURLM_OK) {
        NextStep(task, true);
        return;
    }
    task.state = State::kRequesting;
}

void CDownloader::FinishRequest(SegmentTask& task, CURLcode code) {
    curl_multi_remove_handle(multi_.get(), task.transfer.get());
    task.state = State::kIdle;
    // What arrived before an error is good data: it came in order from an accepted answer.
    if (!WriteBuffered(task)) return;
    switch (RequestOutcome(task, code)) {
        case Outcome::kDone:  // its units were counted as they arrived
            NextStep(task, false);
            break;
        case Outcome::kTransient:
            NextStep(task, true);
            break;
        case Outcome::kPermanent:
            RecordFailure(
                kDownloadTrace.FailWith(kMsgNetworkSend, platform::TransferSystemError(task.transfer.get())));
            break;
    }
}

bool CDownloader::PrepareRequest(SegmentTask& task) {
    task.reply.Reset();
    task.replyChecked = false;
    task.replyAccepted = false;
    task.requestBytes = 0;
    task.buffered = 0;
    if (task.ranged) {
        const nimbrel::ByteRange range = nimbrel::NextRequestRange(task.segment, task.done);
        std::snprintf(task.range, sizeof task.range, "%lld-%lld", static_cast<long long>(range.first),
                      static_cast<long long>(range.last));
        task.expected = {true, range.first, totals_.total};
        return curl_easy_setopt(task.transfer.get(), CURLOPT_RANGE, task.range) == CURLE_OK;
    }
    // The whole file again from byte 0: what this segment counted before is taken back out.
    const std::lock_guard guard(downloadLock_);
    totals_.written -= task.done;
    task.done = 0;
    task.unitsCounted = 0;
    task.expected = {false, 0, totals_.total};
    return true;
}

CDownloader::Outcome CDownloader::RequestOutcome(const SegmentTask& task, CURLcode code) const {
    const bool whole = task.done >= task.segment.length;
    // The server sent more than the segment needed; what it needed has arrived.
    if (code == CURLE_WRITE_ERROR && whole && task.replyAccepted) return Outcome::kDone;
    if ((task.replyChecked && !task.replyAccepted) ||
        (code == CURLE_OK && !nimbrel::IsExpectedReply(task.reply, task.expected))) {
        kDownloadTrace.TraceRequest(static_cast<int>(task.index), task.reply.status());
        return nimbrel::IsPermanentStatus(task.reply.status()) ? Outcome::kPermanent : Outcome::kTransient;
    }
    if (code != CURLE_OK) {
        kDownloadTrace.TraceRequest(static_cast<int>(task.index), static_cast<int>(code));
        return nimbrel::IsPermanentTransferError(code) ? Outcome::kPermanent : Outcome::kTransient;
    }
    // An answer that brought nothing, or an unranged one that ended short of the file, moved nothing on.
    if (task.requestBytes == 0 || (!task.ranged && !whole)) {
        kDownloadTrace.TraceRequest(static_cast<int>(task.index), static_cast<int>(task.requestBytes));
        return Outcome::kTransient;
    }
    return Outcome::kDone;
}

// A piece of the segment's data: checked once per answer, gathered in the segment's buffer and
// written at its place when the buffer is full or the segment complete. Taking less than offered
// (the segment is whole, or the write failed) ends the transfer with a write error.
size_t CDownloader::OnSegmentData(char* data, size_t size, size_t count, void* taskPointer) {
    auto* task = static_cast<SegmentTask*>(taskPointer);
    if (task == nullptr || task->done + task->buffered >= task->segment.length) return kWriteFailure;
    if (!task->replyChecked) {
        task->replyChecked = true;
        task->replyAccepted = nimbrel::IsExpectedReply(task->reply, task->expected);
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
        // Each whole unit received is a request that succeeded, as far as the back-off goes.
        const int64_t units = nimbrel::UnitsDone(task.segment, task.done);
        task.backoff = static_cast<int>(std::max<int64_t>(task.backoff - 2 * (units - task.unitsCounted), 0));
        task.unitsCounted = units;
        if (hasher_ != nullptr && task.index == prefixSegment_) PrefixGrewLocked();
    }
    nRet callbackResult = 0;
    const auto permille = static_cast<int32_t>(nimbrel::Permille(totals_.written, totals_.total));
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
        RecordFailure(platform::IsFileTooLarge(error) ? kDownloadTrace.FailWith(kMsgInvalidData, error)
                                                      : kDownloadTrace.Up(writeResult));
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
