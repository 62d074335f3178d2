#include "service/SharedCookies.h"

#include <array>
#include <memory>
#include <mutex>

namespace {

using CurlEasy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlShare = std::unique_ptr<CURLSH, decltype(&curl_share_cleanup)>;
using CurlList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// libcurl's global state, taken once and given back at exit.
class CurlGlobal {
  public:
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
};

// The share object with one mutex per kind of shared data; libcurl locks through the callbacks
// whenever a handle reads or changes the cookies (or the share's own bookkeeping).
class CookieShare {
  public:
    static CookieShare& Instance() {
        static CookieShare share;
        return share;
    }

    CURLSH* handle() const { return share_.get(); }

  private:
    CookieShare() {
        curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &CookieShare::Lock);
        curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &CookieShare::Unlock);
        curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }

    std::mutex& MutexFor(curl_lock_data data) {
        const auto index = static_cast<size_t>(data);
        return mutexes_[index < mutexes_.size() ? index : 0];
    }
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<CookieShare*>(self)->MutexFor(data).lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<CookieShare*>(self)->MutexFor(data).unlock();
    }

    CurlGlobal global_;  // first in, last out: the share is cleaned up before libcurl itself
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
    CurlShare share_{curl_share_init(), &curl_share_cleanup};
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
    CurlEasy easy{curl_easy_init(), &curl_easy_cleanup};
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
