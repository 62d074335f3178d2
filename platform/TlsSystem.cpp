// The system's certificates on POSIX systems: OpenSSL's default paths (the distribution's bundle
// and hashed directory).
#include <fcntl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cerrno>

#include "platform/TlsSystem.h"

namespace platform {

std::optional<int> LoadSystemCertificates(X509_STORE* store) {
    if (X509_STORE_set_default_paths(store) != 1) return errno != 0 ? errno : EINVAL;
    return std::nullopt;
}

std::optional<int> UnreadableBecause(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    close(fd);
    return std::nullopt;
}

}  // namespace platform
