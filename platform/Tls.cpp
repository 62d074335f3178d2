#include "platform/Tls.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <memory>

#include "platform/AsciiText.h"
#include "platform/TlsSystem.h"

namespace platform {

namespace {

// A certificate parses its extensions on first use and keeps them. OpenSSL 3.0 does that under the
// certificate's lock but without looking again once it holds it: two connections checking their
// peers at once could both fill the cache, one freeing what the other is reading. Filled here,
// while the store is still ours alone. (A certificate the hashed directory adds later is not
// covered; the bundle holds every certificate the directory does.)
void FillExtensionCaches(X509_STORE* store) {
    const STACK_OF(X509_OBJECT)* const objects = X509_STORE_get0_objects(store);
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
        X509* const certificate = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
        if (certificate != nullptr) X509_check_purpose(certificate, -1, 0);
    }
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
    systemStoreError_ = LoadSystemCertificates(store_);
    LoadExtraCaFile(std::move(extraCaFile));
    FillExtensionCaches(store_);
}

void TrustStore::LoadExtraCaFile(std::optional<std::string> extraCaFile) {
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

bool TrustStore::Trusts(X509* certificate) const {
    if (store_ == nullptr || certificate == nullptr) return false;
    const std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                                  &X509_STORE_CTX_free);
    return context && X509_STORE_CTX_init(context.get(), store_, certificate, nullptr) == 1 &&
           X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER) == 1 &&
           X509_verify_cert(context.get()) == 1;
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
