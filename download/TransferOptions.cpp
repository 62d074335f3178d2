// Every handle of a download is made here, with the options its request kind needs.
#include <curl/curl.h>

#include "download/Downloader.h"
#include "platform/Tls.h"

namespace {

constexpr long kDnsCacheSeconds = 300;
constexpr long kMaxRedirects = 8;
constexpr long kReceiveBufferBytes = 64 * 1024;

size_t DiscardBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

}  // namespace

// A handle with what every request of a download shares: the DNS cache, the URL, TLS verification,
// HTTP/1.1 (one connection per segment, header names as the server writes them) and the user agent.
platform::CurlEasy CDownloader::NewHandle(const std::string& url) {
    platform::CurlEasy handle(curl_easy_init());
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

platform::CurlEasy CDownloader::NewSegmentTransfer(const std::string& url, SegmentTask& task) {
    platform::CurlEasy handle = NewHandle(url);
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
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_PRIVATE, &task) ==
            CURLE_OK;  // the worker finds the task of a finished transfer
    if (!ok) return nullptr;
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    return handle;
}

// The worker's multi handle. HTTP/1.1 without pipelining: each request on a connection of its own,
// as when every segment ran its own transfer; a connection a finished request leaves idle may
// serve another segment's next one.
platform::CurlMulti CDownloader::NewTransferMulti() {
    platform::CurlMulti multi(curl_multi_init());
    if (multi) curl_multi_setopt(multi.get(), CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
    return multi;
}
