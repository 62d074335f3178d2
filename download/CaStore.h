// The certificates a download trusts — the system's store and the configured extra CA file —
// loaded once and shared by every TLS connection of the download, instead of once per connection
// (twenty copies of the system store would cost megabytes and a parse each).
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

struct x509_store_st;

class CaStore {
  public:
    explicit CaStore(const std::optional<std::string>& extraCaFile);
    ~CaStore();
    CaStore(const CaStore&) = delete;
    CaStore& operator=(const CaStore&) = delete;

    // Makes the handle verify against this store. When libcurl can't take it (a TLS library other
    // than OpenSSL), the handle gets the extra CA file beside libcurl's own default store instead.
    void ApplyTo(CURL* handle) const;

  private:
    static CURLcode OnSslContext(CURL* handle, void* sslContext, void* self);

    std::optional<std::string> extraCaFile_;
    x509_store_st* store_ = nullptr;
};
