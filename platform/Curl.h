// The plumbing of libcurl, our HTTP client in place of the platform's HTTP service, that both the
// web requests and the download engine stand on: owned easy and multi handles, the library's global
// state, and share objects that many threads use at once.
#pragma once

#include <curl/curl.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>

namespace platform {

struct CurlEasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

struct CurlMultiCleanup {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;

// The system error a failed transfer left: the socket's errno when there was one, else the
// thread's last system error.
uint32_t TransferSystemError(CURL* handle);

// libcurl's global state, held for the life of the object (libcurl counts the holders).
class CurlGlobal {
  public:
    CurlGlobal() : ok_(curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK) {}
    ~CurlGlobal() {
        if (ok_) curl_global_cleanup();
    }
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_;
};

// A share object for the given kinds of data (cookies, the DNS cache...), with one lock per kind
// so that handles on many threads can use it at the same time.
class CurlShare {
  public:
    explicit CurlShare(std::initializer_list<curl_lock_data> kinds);
    ~CurlShare();
    CurlShare(const CurlShare&) = delete;
    CurlShare& operator=(const CurlShare&) = delete;
    CURLSH* get() const { return share_; }

  private:
    std::mutex& LockFor(curl_lock_data data);
    static void Lock(CURL* handle, curl_lock_data data, curl_lock_access access, void* self);
    static void Unlock(CURL* handle, curl_lock_data data, void* self);

    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
    CURLSH* share_ = nullptr;
};

}  // namespace platform
