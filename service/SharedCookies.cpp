#include "service/SharedCookies.h"

#include "platform/Curl.h"

#include <map>
#include <memory>
#include <mutex>

#include "app/TraceSite.h"

namespace nimbrel {
namespace {

constexpr TraceSite kTrace{".\\DownlaodWinISO"};

using platform::CurlEasy;
using CurlList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// The process's cookie store: libcurl's global state and the share object, taken on first use.
class CookieShare {
  public:
    static CookieShare& Instance() {
        static CookieShare share;
        return share;
    }

    CURLSH* handle() const { return share_.get(); }

  private:
    CookieShare() = default;

    platform::CurlGlobal global_;  // first in, last out: the share is cleaned up before libcurl itself
    // Cookies for the content API; live connections (and the names they were made to) so that
    // every request of a walk, and of the next walk, goes out on the connection already open.
    platform::CurlShare share_{CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS};
};

// The host of "host", "host:port" or "[v6]:port", as a cookie domain.
std::string_view CookieDomain(std::string_view host) {
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        return close == std::string_view::npos ? host : host.substr(0, close + 1);
    }
    const auto colon = host.rfind(':');
    return colon == std::string_view::npos ? host : host.substr(0, colon);
}

CurlEasy NewSharedHandle() {
    CurlEasy easy{curl_easy_init()};
    if (easy) UseSharedCookies(easy.get());
    return easy;
}

}  // namespace

void EnsureCurlReady() {
    CookieShare::Instance();
}

void UseSharedCookies(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_SHARE, CookieShare::Instance().handle());
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
}

const platform::TrustStore& SharedTrustStore(const std::optional<std::string>& caFile) {
    static std::mutex mutex;
    // Never erased: the program has one CA file; tests a few.
    static std::map<std::string, std::unique_ptr<platform::TrustStore>> stores;
    const std::lock_guard lock(mutex);
    auto& store = stores[caFile.value_or("")];
    if (!store) {
        store = std::make_unique<platform::TrustStore>(caFile);
        if (const auto error = store->systemStoreError())
            kTrace.FailWith(kMsgSystemApi, static_cast<uint32_t>(*error));
        if (const auto error = store->extraCaFileError())
            kTrace.FailWith(kMsgOpenFile, static_cast<uint32_t>(*error));
    }
    return *store;
}

bool StoreSharedCookie(std::string_view host, std::string_view name, std::string_view value,
                       std::string_view path) {
    const CurlEasy easy = NewSharedHandle();
    if (!easy) return false;
    // Netscape form: domain, include subdomains, path, secure only, expiry (0: for this session),
    // name, value. A host-only cookie, like one set by the host itself without a Domain attribute.
    std::string line(CookieDomain(host));
    line.append("\tFALSE\t").append(path).append("\tFALSE\t0\t").append(name).append("\t").append(value);
    return curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
}

std::vector<std::string> SharedCookieLines() {
    std::vector<std::string> lines;
    const CurlEasy easy = NewSharedHandle();
    if (!easy) return lines;
    curl_slist* raw = nullptr;
    if (curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &raw) != CURLE_OK) return lines;
    const CurlList list{raw, &curl_slist_free_all};
    for (const curl_slist* item = list.get(); item != nullptr; item = item->next)
        lines.emplace_back(item->data);
    return lines;
}

void ForgetSharedCookies() {
    if (const CurlEasy easy = NewSharedHandle()) curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

}  // namespace nimbrel
