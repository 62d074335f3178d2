/*
 * Finds the system error behind a failed transfer and wraps a libcurl share object. CurlShare
 * gives libcurl static lock callbacks with itself as user data. Each callback reaches the mutex
 * for its data kind through LockFor, so the object must keep its address while handles use the
 * share.
 */
#include "platform/Curl.h"

#include "platform/SystemError.h"

namespace platform {

uint32_t TransferSystemError(CURL* handle) {
    long osErrno = 0;
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osErrno);
    return osErrno != 0 ? static_cast<uint32_t>(osErrno) : LastSystemError();
}

// When curl_share_init fails, share_ stays null, no option is set and get() returns null.
CurlShare::CurlShare(std::initializer_list<curl_lock_data> kinds) : share_(curl_share_init()) {
    if (share_ == nullptr) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlShare::Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlShare::Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    for (const curl_lock_data kind : kinds) curl_share_setopt(share_, CURLSHOPT_SHARE, kind);
}

CurlShare::~CurlShare() {
    if (share_ != nullptr) curl_share_cleanup(share_);
}

std::mutex& CurlShare::LockFor(curl_lock_data data) {
    const auto index = static_cast<size_t>(data);
    return locks_[index < locks_.size() ? index : 0];  // an unknown kind must not escape a C callback
}

// The access kind is ignored, so shared and exclusive requests both take the one mutex.
void CurlShare::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CurlShare*>(self)->LockFor(data).lock();
}

void CurlShare::Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CurlShare*>(self)->LockFor(data).unlock();
}

}  // namespace platform
