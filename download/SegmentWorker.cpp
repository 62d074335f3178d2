// The segment worker: the request loop of one segment thread, the check of each answer, and its
// data gathered and written at its place.
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "download/Downloader.h"
#include "download/TransferFailure.h"
#include "platform/Platform.h"

using nimbrel::kDownloadTrace;
using nimbrel::kWriteBufferBytes;

namespace {

constexpr int kMaxBackoffExponent = 8;                     // a segment gives up when its exponent passes this
constexpr size_t kWriteFailure = static_cast<size_t>(-1);  // any count but the one offered fails the transfer

}  // namespace

// The life of a segment thread: requests until the segment is whole, the download failed, or
// ten requests in a row failed.
void CDownloader::SegmentMain(SegmentTask& task) {
    bool retry = false;
    while (task.done < task.segment.length) {
        if (Failed()) {
            kDownloadTrace.Trace(totals_.result.load());
            break;
        }
        if (task.backoff > kMaxBackoffExponent) {
            RecordFailure(kDownloadTrace.Fail(kMsgNetworkSend));
            break;
        }
        if (retry) {
            if (!PauseOnSegment(Backoff(task.backoff))) continue;
            ++task.backoff;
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
            case Outcome::kDone:  // its units were counted as they arrived
                break;
            case Outcome::kTransient:
                retry = true;
                break;
            case Outcome::kPermanent:
                RecordFailure(kDownloadTrace.FailWith(kMsgNetworkSend,
                                                      platform::TransferSystemError(task.transfer.get())));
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
