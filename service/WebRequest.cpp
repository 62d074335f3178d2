#include "service/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <new>

#include "core/TraceSite.h"
#include "platform/Curl.h"
#include "platform/SystemError.h"
#include "platform/Tls.h"
#include "service/ServiceTrace.h"
#include "service/SharedCookies.h"

namespace nimbrel {
namespace {

constexpr const TraceSite& kTrace = nimbrel::kServiceTrace;

using CurlList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;
using CurlUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;
using CurlText = std::unique_ptr<char, decltype(&curl_free)>;

constexpr char kSecChUaLines[][40] = {"sec-ch-ua-mobile: ?1", "sec-ch-ua-platform: \"Android\""};
constexpr char kRequestContext[] = "Request-Context: appId=cid-v1:8d382e83-7976-2fa1-4170-978843a28150";
constexpr long kMaxRedirects = 30;

// The absolute URL libcurl is given: our scheme, host and object. None when libcurl cannot make a
// URL of it, or when the host part smuggles in user credentials.
std::optional<std::string> CurlUrlFor(const RequestTarget& target) {
    const CurlUrl url{curl_url(), &curl_url_cleanup};
    if (!url) return std::nullopt;
    const std::string path = target.object == "/" ? "/" : "/" + target.object;
    const std::string text = (target.secure ? "https://" : "http://") + target.host + path;
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    char* part = nullptr;
    if (curl_url_get(url.get(), CURLUPART_USER, &part, 0) != CURLUE_NO_USER) {
        curl_free(part);
        return std::nullopt;
    }
    if (curl_url_get(url.get(), CURLUPART_URL, &part, 0) != CURLUE_OK) return std::nullopt;
    const CurlText full{part, &curl_free};
    return std::string(full.get());
}

// What the body callback fills; an exception must not cross libcurl, so running out of memory is
// noted here instead.
struct BodySink {
    explicit BodySink(size_t replyLimit) : limit(replyLimit) {}
    NulTerminatedBody body;
    const size_t limit;
    size_t received = 0;
    bool outOfMemory = false;
    bool tooLarge = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t n = size * count;
    // Counted as received, before the NUL rule drops anything: the cap bounds what we read.
    if (n > sink->limit - sink->received) {
        sink->tooLarge = true;
        return 0;
    }
    sink->received += n;
    try {
        return sink->body.Append(std::string_view(data, n)) ? n : 0;
    } catch (const std::bad_alloc&) {
        sink->outOfMemory = true;
        return 0;
    }
}

// Everything a request needs besides the URL and its transport security: redirects, time-outs,
// the shared cookies and connections, the header lines and the body sink.
void ConfigureRequest(CURL* easy, const curl_slist* headers, const WebSeams& seams, BodySink& sink) {
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(seams.connectTimeout.count()));
    // Nothing (less than a byte a second) for the whole no-data period ends the transfer.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max<long>(1, seams.noDataTimeout.count()));
    UseSharedCookies(easy);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
}

// The header lines as libcurl takes them, without libcurl's own "Accept: */*": no accept types
// are asked for. None when memory runs out.
std::optional<CurlList> HeaderList(const std::vector<std::string>& lines) {
    CurlList list{nullptr, &curl_slist_free_all};
    for (const auto& line : lines) {
        curl_slist* const longer = curl_slist_append(list.get(), line.c_str());
        if (longer == nullptr) return std::nullopt;
        list.release();
        list.reset(longer);
    }
    if (curl_slist* const longer = curl_slist_append(list.get(), "Accept:"); longer != nullptr) {
        list.release();
        list.reset(longer);
    }
    return list;
}

// The system error a failed transfer leaves: the socket's errno when there was one.
uint32_t TransferError(CURL* easy) {
    long osErrno = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    return osErrno != 0 ? static_cast<uint32_t>(osErrno) : platform::LastSystemError();
}

}  // namespace

std::string_view PageKey(int32_t versionIndex) {
    switch (versionIndex) {
        case 0:
            return "windows8ISO";
        case 1:
            return "windows10ISO";
        case 2:
            return "windows11";
        case 3:
            return "windows11arm64";
        default:
            return {};
    }
}

std::optional<RequestTarget> SplitRequestUrl(std::string_view url) {
    std::string text;
    std::ranges::copy_if(url, std::back_inserter(text), [](char c) { return c != ' '; });
    RequestTarget target;
    std::string_view rest = text;
    if (rest.starts_with("http://")) rest.remove_prefix(7);
    if (rest.starts_with("https://")) {
        rest.remove_prefix(8);
        target.secure = true;
    }
    if (rest.empty()) return std::nullopt;
    const auto slash = rest.find('/');
    target.host = rest.substr(0, slash);
    target.object = slash == std::string_view::npos ? "/" : rest.substr(slash + 1);
    return target;
}

std::optional<std::vector<std::string>> RequestHeaderLines(int32_t kind, int32_t versionIndex,
                                                           std::string_view requestId,
                                                           std::string_view siteHost) {
    std::vector<std::string> lines;
    const std::string site = "https://" + std::string(siteHost);
    if (kind == kRequestTagService) {
        lines.push_back("Referer: " + site + "/");
    } else if (kind == kRequestContentApi) {
        const std::string_view key = PageKey(versionIndex);
        if (key.empty() || requestId.size() > kMaxRequestIdLength) return std::nullopt;
        lines.emplace_back(kRequestContext);
        lines.push_back("Request-Id: " + std::string(requestId));
        lines.push_back("Origin: " + site);
        lines.push_back("Referer: " + site + "/software-download/" + std::string(key) + "/");
    }
    for (const char* line : kSecChUaLines) lines.emplace_back(line);
    return lines;
}

bool NulTerminatedBody::Append(std::string_view bytes) {
    while (!bytes.empty() && !ended_) {
        const size_t take = std::min(bytes.size(), kReadBufferSize - piece_.size());
        piece_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (piece_.size() == kReadBufferSize) TakePiece();
    }
    return !ended_;
}

std::string& NulTerminatedBody::Finish() {
    if (!piece_.empty()) TakePiece();
    ended_ = true;
    return text_;
}

bool NulTerminatedBody::TakePiece() {
    if (ended_) return false;
    if (piece_.empty() || piece_.front() == '\0') {
        ended_ = true;
    } else {
        text_.append(piece_.data(), std::min(piece_.size(), piece_.find('\0')));
    }
    piece_.clear();
    return !ended_;
}

nRet Get(std::string_view url, const std::vector<std::string>& headers, std::string& response,
         const Settings& settings, const WebSeams& seams) {
    response.clear();
    const auto target = SplitRequestUrl(url);
    if (!target) return kTrace.Fail(kMsgInvalidPath);
    BodySink sink(seams.replyLimit);
    try {
        sink.body.Reserve();
    } catch (const std::bad_alloc&) {
        return kTrace.Fail(kMsgOutOfMemory);
    }

    EnsureCurlReady();
    const platform::TrustStore& trust = SharedTrustStore(settings.caFile);
    const PooledHandle easy(trust);
    if (!easy) return kTrace.Fail(kMsgNetwork);
    const auto curlUrl = CurlUrlFor(*target);
    if (!curlUrl || curl_easy_setopt(easy.get(), CURLOPT_URL, curlUrl->c_str()) != CURLE_OK)
        return kTrace.Fail(kMsgNetwork);
    const auto headerList = HeaderList(headers);
    if (!headerList) return kTrace.Fail(kMsgOutOfMemory);
    ConfigureRequest(easy.get(), headerList->get(), seams, sink);
    // Verification, the trusted certificates and the protocols: https stays https through redirects.
    if (!platform::ApplyTransportSecurity(easy.get(), trust, *curlUrl)) return kTrace.Fail(kMsgNetwork);

    const CURLcode sent = curl_easy_perform(easy.get());
    if (sink.outOfMemory) return kTrace.Fail(kMsgOutOfMemory);
    if (sink.tooLarge) return kTrace.FailWith(kMsgInvalidData, 0);
    // A body that ended at a NUL stops the transfer from our side: that is no failure.
    if (sent != CURLE_OK && !(sent == CURLE_WRITE_ERROR && sink.body.ended()))
        return kTrace.FailWith(kMsgNetworkSend, TransferError(easy.get()));
    try {
        response = std::move(sink.body.Finish());
    } catch (const std::bad_alloc&) {
        return kTrace.Fail(kMsgOutOfMemory);
    }
    return 0;
}

}  // namespace nimbrel

std::string StripUtf8Bom(std::string_view text) {
    if (text.size() <= 3) return {};
    text = text.substr(0, text.find('\0'));
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return std::string(text);
}
