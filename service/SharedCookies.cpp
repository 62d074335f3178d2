#include "service/SharedCookies.h"

#include "platform/Curl.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/TraceSite.h"
#include "service/ServiceTrace.h"

namespace nimbrel {
namespace {

constexpr const TraceSite& kTrace = nimbrel::kServiceTrace;

using platform::CurlEasy;
using CurlList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// The process's cookie store and the idle handles of finished requests: libcurl's global state,
// the share object and the pool, taken on first use.
class CookieShare {
  public:
    static CookieShare& Instance() {
        static CookieShare share;
        return share;
    }

    CURLSH* handle() const { return share_.get(); }

    // An idle handle of `trust` with its live connections, else a new one; options back at their
    // defaults. A connection is verified once, when it is made: it serves only requests that
    // trust the same certificates.
    CurlEasy Take(const platform::TrustStore* trust) {
        {
            const std::lock_guard lock(poolMutex_);
            const auto found = std::ranges::find(idle_, trust, &Idle::trust);
            if (found != idle_.end()) {
                CurlEasy easy = std::move(found->easy);
                idle_.erase(found);
                // libcurl's reset forgets the list of cookie files without freeing it: empty it first
                // (with a shared store this leaves the cookies themselves alone).
                curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, nullptr);
                curl_easy_reset(easy.get());  // keeps the live connections, the DNS and TLS session caches
                return easy;
            }
        }
        return CurlEasy{curl_easy_init()};
    }

    void Give(const platform::TrustStore* trust, CurlEasy easy) {
        if (!easy) return;
        const std::lock_guard lock(poolMutex_);
        if (idle_.size() >= kMostIdleHandles) idle_.erase(idle_.begin());  // the oldest goes
        idle_.push_back({trust, std::move(easy)});
    }

  private:
    CookieShare() = default;
    // One walk runs at a time in the program; a few more cover tests that send from many threads.
    static constexpr size_t kMostIdleHandles = 4;

    platform::CurlGlobal global_;  // first in, last out: the share is cleaned up before libcurl itself
    platform::CurlShare share_{CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS};
    // Last in, first out: the handles leave the share before it is cleaned up. libcurl does not
    // support a connection cache shared by handles on concurrent threads, so connections are
    // kept alive in the handles themselves and a request borrows a whole handle.
    struct Idle {
        const platform::TrustStore* trust;
        CurlEasy easy;
    };
    std::mutex poolMutex_;
    std::vector<Idle> idle_;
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

PooledHandle::PooledHandle(const platform::TrustStore& trust)
    : trust_(&trust), easy_(CookieShare::Instance().Take(trust_)) {}

PooledHandle::~PooledHandle() {
    CookieShare::Instance().Give(trust_, std::move(easy_));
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
