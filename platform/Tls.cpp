#include "platform/Tls.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Platform.h"

namespace platform {

namespace {

// The system error that keeps `path` from being read, if any.
std::optional<int> UnreadableBecause(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    close(fd);
    return std::nullopt;
}

}  // namespace

bool IsHttpsUrl(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    return url.size() >= kScheme.size() && EqualsIgnoreAsciiCase(url.substr(0, kScheme.size()), kScheme);
}

TrustStore::TrustStore(std::optional<std::string> extraCaFile) : store_(X509_STORE_new()) {
    if (store_ == nullptr) {
        systemStoreError_ = ENOMEM;
        return;
    }
    // The system's store as libcurl would use it: the bundle file and the hashed directory.
    if (X509_STORE_set_default_paths(store_) != 1) systemStoreError_ = errno != 0 ? errno : EINVAL;
    if (!extraCaFile || extraCaFile->empty()) return;
    if (const auto error = UnreadableBecause(*extraCaFile)) {
        extraCaFileError_ = *error;
        return;
    }
    if (X509_STORE_load_file(store_, extraCaFile->c_str()) != 1) {
        extraCaFileError_ = EINVAL;  // readable, but no certificate in it
        return;
    }
    extraCaFile_ = std::move(extraCaFile);
}

TrustStore::~TrustStore() {
    X509_STORE_free(store_);
}

bool TrustStore::ApplyTo(CURL* handle) const {
    if (store_ != nullptr &&
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &TrustStore::OnSslContext) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, this) == CURLE_OK) {
        // libcurl loads nothing itself; each connection's context gets the shared store.
        curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
        return true;
    }
    // A TLS library other than OpenSSL: its own default store stays, and the extra file (known to
    // be readable) is added beside it — libcurl keeps its default CA directory with CAINFO set.
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, nullptr);
    if (extraCaFile_) return curl_easy_setopt(handle, CURLOPT_CAINFO, extraCaFile_->c_str()) == CURLE_OK;
    return true;
}

CURLcode TrustStore::OnSslContext(CURL*, void* sslContext, void* self) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), static_cast<const TrustStore*>(self)->store_);
    return CURLE_OK;
}

bool ApplyTransportSecurity(CURL* handle, const TrustStore& trust, std::string_view beganAt) {
    if (handle == nullptr) return false;
    // Once secure, always secure: neither a redirect nor a later request of the same download
    // may move an https transfer onto plain HTTP.
    const char* protocols = IsHttpsUrl(beganAt) ? "https" : "http,https";
    return curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) ==
               CURLE_OK &&
           trust.ApplyTo(handle);
}

}  // namespace platform
