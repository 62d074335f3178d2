// SHA-256 for the engine and its faces: a running digest, the digest of a file, and the
// hexadecimal form in which Microsoft publishes it and users type it.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/ResultCode.h"
#include "download/FileIO.h"

namespace nimbrel {

using Sha256Digest = std::array<uint8_t, 32>;

// 64 hexadecimal digits in either case, nothing else; anything else gives nothing.
std::optional<Sha256Digest> Sha256FromHex(std::string_view text);
// 64 lower-case hexadecimal digits.
std::string Sha256Hex(const Sha256Digest& digest);

// One running SHA-256 (OpenSSL's EVP). Used by one thread at a time.
class Sha256 {
  public:
    Sha256();
    // False when OpenSSL could not set the digest up (no memory); every call then fails.
    bool Ready() const { return ready_; }
    bool Update(const void* data, size_t size);
    std::optional<Sha256Digest> Final();

  private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
    bool ready_ = false;
};

// The bytes read and hashed per read call, by the engine's hasher and by DigestOfFile.
inline constexpr uint32_t kHashReadBytes = 1024 * 1024;

// Feeds `length` bytes of `file` from `offset` on into `digest`, in reads of kHashReadBytes
// through `buffer` (that size). `onRead` hears each read's end offset and may stop the work with a
// failure code, which is returned. A file shorter than asked gives message index 22.
using HashReadHook = std::function<nRet(int64_t end)>;
nRet HashFileRange(IFileIO& file, int64_t offset, int64_t length, Sha256& digest, char* buffer,
                   const HashReadHook& onRead = {});

// The SHA-256 of the whole file at `path`; `onProgress` hears (bytes hashed, file size) after
// every read and may stop the work with a failure code.
using HashProgress = std::function<nRet(int64_t done, int64_t total)>;
nRet DigestOfFile(const char16_t* path, const HashProgress& onProgress, Sha256Digest& out);

}  // namespace nimbrel
