// The size probe and the range probe, on the caller's thread before any segment starts.
#include <curl/curl.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "download/Downloader.h"
#include "download/TransferFailure.h"

using nimbrel::kDownloadTrace;

namespace {

constexpr int kProbeAttempts = 8;

// Every status that names where the file is instead: content networks answer with 307 and 308,
// and a 303 after a GET or HEAD leads to the same method on the other URL.
constexpr bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Keeps the header of the last response only: behind a redirect, only the final answer tells
// whether ranges are honoured.
size_t CollectHeader(char* data, size_t size, size_t count, void* buffer) {
    const std::string_view line(data, size * count);
    auto& headers = *static_cast<std::string*>(buffer);
    if (line.starts_with("HTTP/")) headers.clear();
    headers.append(line);
    return size * count;
}

// The value of header `name` (lower case) in the collected header text, without blanks around it;
// empty when it is not there.
std::string HeaderValue(std::string_view headers, std::string_view name) {
    for (size_t at = 0; at < headers.size();) {
        size_t end = headers.find('\n', at);
        if (end == std::string_view::npos) end = headers.size();
        std::string_view line = headers.substr(at, end - at);
        at = end + 1;
        if (line.size() <= name.size() || line[name.size()] != ':') continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i]))) == name[i];
        if (!same) continue;
        line.remove_prefix(name.size() + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        return std::string(line);
    }
    return {};
}

}  // namespace

std::optional<CDownloader::ProbedFile> CDownloader::ResolveFileSize(const std::string& url) {
    std::string current = url;
    for (int attempt = 0; attempt < kProbeAttempts && !Failed(); ++attempt) {
        SizeProbe probe = ProbeFileSize(current);
        switch (probe.outcome) {
            case ProbeOutcome::kDone:
                return ProbedFile{probe.size, current == url ? std::string() : current, std::move(probe.etag),
                                  std::move(probe.lastModified)};
            case ProbeOutcome::kHardFailure:
                return std::nullopt;
            case ProbeOutcome::kRedirect:
                current = std::move(probe.location);
                break;
            case ProbeOutcome::kSoftFailure:
                if (attempt + 1 < kProbeAttempts) PauseOnCaller(Backoff(attempt));
                break;
        }
    }
    return std::nullopt;
}

// One header-only GET: the size, a redirect to follow, or why not.
CDownloader::SizeProbe CDownloader::ProbeFileSize(const std::string& url) {
    const platform::CurlEasy handle = NewHandle(url);
    if (!handle) return {ProbeOutcome::kHardFailure, 0, {}};
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    // The body of this GET is never read: its connection is closed, or the next request on it would
    // read the rest of the body as its answer.
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, seams_.probeTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CDownloader::OnProbeTransferInfo);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    // The ETag and Last-Modified name the image's version for a later continue.
    std::string headers;
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CollectHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &headers);

    const CURLcode code = PerformProbe(h);
    if (Failed()) return {ProbeOutcome::kHardFailure, 0, {}};
    if (code != CURLE_OK) {
        kDownloadTrace.TraceRequest(-1, static_cast<int>(code));
        return {
            nimbrel::IsPermanentTransferError(code) ? ProbeOutcome::kHardFailure : ProbeOutcome::kSoftFailure,
            0,
            {}};
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (IsRedirect(status)) {
        const char* location = nullptr;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
        if (location == nullptr) return {ProbeOutcome::kSoftFailure, 0, {}};
        if (platform::IsHttpsUrl(startUrl_) && !platform::IsHttpsUrl(location)) {
            kDownloadTrace.TraceRequest(-1, static_cast<int>(status));
            return {ProbeOutcome::kHardFailure, 0, {}};
        }
        return {ProbeOutcome::kRedirect, 0, location};
    }
    if (status >= 200 && status <= 299) {
        curl_off_t length = -1;
        curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length <= 0) return {ProbeOutcome::kSoftFailure, 0, {}};
        return {ProbeOutcome::kDone,
                static_cast<int64_t>(length),
                {},
                HeaderValue(headers, "etag"),
                HeaderValue(headers, "last-modified")};
    }
    kDownloadTrace.TraceRequest(-1, static_cast<int>(status));
    return {ProbeOutcome::kHardFailure, 0, {}};
}

bool CDownloader::ProbeRanges(const std::string& url) {
    bool ranged = false;
    for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
        if (ProbeRangeSupport(url, ranged) != ProbeOutcome::kSoftFailure) break;
        if (attempt + 1 < kProbeAttempts && !PauseOnCaller(Backoff(attempt))) break;
    }
    return ranged;
}

// One HEAD request for the range "0-": the server honours ranges when it names one.
CDownloader::ProbeOutcome CDownloader::ProbeRangeSupport(const std::string& url, bool& ranged) {
    const platform::CurlEasy handle = NewHandle(url);
    if (!handle) return ProbeOutcome::kHardFailure;
    std::string headers;
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_RANGE, "0-");
    // Redirects are followed as the segments follow them (kept on https the same way), as many as
    // the size probe would follow.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(kProbeAttempts));
    curl_easy_setopt(h, CURLOPT_TIMEOUT, seams_.probeTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CollectHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &headers);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CDownloader::OnProbeTransferInfo);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = PerformProbe(h);
    if (Failed()) return ProbeOutcome::kHardFailure;
    if (code != CURLE_OK) {
        kDownloadTrace.TraceRequest(-1, static_cast<int>(code));
        // What no retry cures here, the segments meet again and end the download with.
        return nimbrel::IsPermanentTransferError(code) ? ProbeOutcome::kHardFailure
                                                       : ProbeOutcome::kSoftFailure;
    }
    ranged = headers.find("Content-Range: bytes") != std::string::npos;
    return ProbeOutcome::kDone;
}

// A probe runs on the multi handle the segments will use, before the worker starts: the connection
// it leaves open waits there for the next probe or a segment's first request, which saves a TCP and
// TLS handshake each (round trips on a far server). The heartbeat and a cancel reach it through its
// progress callback, as before; a recorded failure wakes the poll.
CURLcode CDownloader::PerformProbe(CURL* handle) {
    if (curl_multi_add_handle(multi_.get(), handle) != CURLM_OK) return CURLE_FAILED_INIT;
    std::optional<CURLcode> result;
    while (!result) {
        int running = 0;
        if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle) result = message->data.result;
        if (result) break;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(seams_.heartbeat).count();
        if (curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait), nullptr) != CURLM_OK)
            result = CURLE_FAILED_INIT;
    }
    curl_multi_remove_handle(multi_.get(), handle);
    return *result;
}

int CDownloader::OnProbeTransferInfo(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* downloader = static_cast<CDownloader*>(self);
    downloader->Heartbeat();
    return downloader->Failed() ? 1 : 0;
}
