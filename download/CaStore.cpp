#include "download/CaStore.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "app/TraceSite.h"

namespace {
constexpr TraceSite kTrace{".\\DownloadFile"};
}  // namespace

CaStore::CaStore(const std::optional<std::string>& extraCaFile)
    : extraCaFile_(extraCaFile), store_(X509_STORE_new()) {
    if (store_ == nullptr) return;
    // The system's store as libcurl would use it: the bundle file and the hashed directory.
    // A store that can't be filled is traced; the connections then fail their verification.
    if (X509_STORE_set_default_paths(store_) != 1) kTrace.Fail(kMsgSystemApi);
    if (extraCaFile_ && X509_STORE_load_file(store_, extraCaFile_->c_str()) != 1) kTrace.Fail(kMsgOpenFile);
}

CaStore::~CaStore() {
    X509_STORE_free(store_);
}

void CaStore::ApplyTo(CURL* handle) const {
    if (store_ != nullptr &&
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &CaStore::OnSslContext) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, this) == CURLE_OK) {
        // libcurl loads nothing itself; the context gets the shared store.
        curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
        return;
    }
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, nullptr);
    if (extraCaFile_) curl_easy_setopt(handle, CURLOPT_CAINFO, extraCaFile_->c_str());
}

CURLcode CaStore::OnSslContext(CURL*, void* sslContext, void* self) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), static_cast<const CaStore*>(self)->store_);
    return CURLE_OK;
}
