// Transport security of every libcurl transfer, in one place: which certificates are trusted,
// that peer and host are verified, which protocols a transfer may use and that one begun over
// https stays on https through its redirects. The web requests and the download engine both
// apply it; neither sets a TLS or protocol option of its own.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>

struct x509_st;
struct x509_store_st;

namespace platform {

// Whether a URL names the https scheme (in any letter case).
bool IsHttpsUrl(std::string_view url);

// The certificates TLS connections trust: the system's store always, and an extra CA file
// besides it when one is given and can be read. Loaded once and shared by every handle it is
// applied to, on any thread (twenty copies of the system store would cost megabytes and a
// parse each). The layer above traces what could not be loaded: a CA file that can't be read
// leaves the system store in force instead of breaking every connection.
class TrustStore {
  public:
    explicit TrustStore(std::optional<std::string> extraCaFile);
    ~TrustStore();
    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;

    // The system error (errno) that kept the system store empty, if any.
    std::optional<int> systemStoreError() const { return systemStoreError_; }
    // The system error that kept the extra CA file out (EINVAL when it held no certificate).
    std::optional<int> extraCaFileError() const { return extraCaFileError_; }
    // Whether `certificate` leads to a certificate of this store, as a TLS peer's would be checked
    // (without the host name). Safe on any number of threads at once.
    bool Trusts(x509_st* certificate) const;

  private:
    friend bool ApplyTransportSecurity(CURL*, const TrustStore&, std::string_view);
    void LoadExtraCaFile(std::optional<std::string> extraCaFile);
    bool ApplyTo(CURL* handle) const;
    static CURLcode OnSslContext(CURL* handle, void* sslContext, void* self);

    std::optional<std::string> extraCaFile_;  // only when it could be read
    x509_store_st* store_ = nullptr;
    std::optional<int> systemStoreError_;
    std::optional<int> extraCaFileError_;
};

// Sets on `handle`: peer and host verification against `trust`, TLS 1.2 at least, and http and
// https as the only protocols — https alone, for the handle's URL and every redirect, when
// `beganAt` (the URL the transfer or the whole download started from) is https. False when
// libcurl refused a setting that security depends on; the handle must then not be used.
bool ApplyTransportSecurity(CURL* handle, const TrustStore& trust, std::string_view beganAt);

}  // namespace platform
