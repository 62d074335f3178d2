// The system's certificates on Windows: the "ROOT" certificate store, copied into OpenSSL's store
// once. libcurl's CURLSSLOPT_NATIVE_CA reads the same store, but into every connection's own
// context, which the shared store of platform/Tls.cpp replaces: twenty segments would parse it
// twenty times.
#include <windows.h>  // before the other Windows headers, which need it

#include <openssl/x509.h>
#include <wincrypt.h>

#include <memory>

#include "platform/TextConversion.h"
#include "platform/TlsSystem.h"

namespace platform {
namespace {

struct StoreCloser {
    void operator()(void* store) const { CertCloseStore(static_cast<HCERTSTORE>(store), 0); }
};

// Copies every certificate of one system store that OpenSSL can read; how many it added.
int CopyStore(DWORD location, X509_STORE* store) {
    const std::unique_ptr<void, StoreCloser> system(
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location | CERT_STORE_READONLY_FLAG, L"ROOT"));
    if (system == nullptr) return 0;
    int added = 0;
    for (const CERT_CONTEXT* context = CertEnumCertificatesInStore(system.get(), nullptr); context != nullptr;
         context = CertEnumCertificatesInStore(system.get(), context)) {
        const unsigned char* der = context->pbCertEncoded;
        const std::unique_ptr<X509, decltype(&X509_free)> certificate(
            d2i_X509(nullptr, &der, static_cast<long>(context->cbCertEncoded)), &X509_free);
        // A certificate both stores hold is added once (OpenSSL refuses the copy and says so).
        if (certificate != nullptr && X509_STORE_add_cert(store, certificate.get()) == 1) ++added;
    }
    return added;
}

}  // namespace

std::optional<int> LoadSystemCertificates(X509_STORE* store) {
    const int added =
        CopyStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, store) + CopyStore(CERT_SYSTEM_STORE_CURRENT_USER, store);
    if (added > 0) return std::nullopt;
    const DWORD error = GetLastError();
    return static_cast<int>(error != ERROR_SUCCESS ? error : CRYPT_E_NOT_FOUND);
}

std::optional<int> UnreadableBecause(const std::string& path) {
    const auto wide = Utf8ToWide(path);
    if (!wide) return static_cast<int>(ERROR_NO_UNICODE_TRANSLATION);
    const HANDLE file = CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    CloseHandle(file);
    return std::nullopt;
}

}  // namespace platform
