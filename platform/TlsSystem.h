// The system's side of the TLS trust store (platform/Tls.cpp): the certificates the system trusts
// and reading a CA file by its name. One implementation file per system.
#pragma once

#include <optional>
#include <string>

struct x509_store_st;

namespace platform {

// Adds the system's trusted certificates to `store`. POSIX: OpenSSL's default bundle file and
// hashed directory, as libcurl itself would load them. Windows: the certificates of the system's
// "ROOT" store (the local machine's and the user's), the ones libcurl's CURLSSLOPT_NATIVE_CA
// brings into each connection. The system error that kept the store empty, if any.
std::optional<int> LoadSystemCertificates(x509_store_st* store);

// The system error that keeps the file at `path` (UTF-8) from being read, if any.
std::optional<int> UnreadableBecause(const std::string& path);

}  // namespace platform
