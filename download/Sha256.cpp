/*
 * Turns digests into hex text and back, wraps an OpenSSL EVP SHA-256 context, and hashes a byte
 * range of a file with reads into a caller's buffer. DigestOfFile opens a file by path, takes its
 * size and hashes all of it through HashFileRange, reporting the offset reached after each read. A
 * Sha256 must be Ready before it is fed, and Final ends its use.
 */
#include "download/Sha256.h"

#include <algorithm>
#include <new>

#include "core/TraceSite.h"
#include "download/FileIOWin32.h"

namespace nimbrel {

namespace {

constexpr TraceSite kTrace{".\\Sha256"};

std::optional<int> HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

}  // namespace

// Two hex digits per byte, high digit first, either letter case: "a5" gives 10 × 16 + 5 = 165. Any
// other length or any non-hex character gives no digest.
std::optional<Sha256Digest> Sha256FromHex(std::string_view text) {
    Sha256Digest digest{};
    if (text.size() != digest.size() * 2) return std::nullopt;
    for (size_t i = 0; i < digest.size(); ++i) {
        const auto high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
        if (!high || !low) return std::nullopt;
        digest[i] = static_cast<uint8_t>(*high * 16 + *low);
    }
    return digest;
}

std::string Sha256Hex(const Sha256Digest& digest) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// ready_ stays false when the context can't be allocated or set up; Update and Final then fail
// instead of using it.
Sha256::Sha256() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    ready_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
}

bool Sha256::Update(const void* data, size_t size) {
    return ready_ && EVP_DigestUpdate(context_.get(), data, size) == 1;
}

std::optional<Sha256Digest> Sha256::Final() {
    Sha256Digest digest{};
    unsigned int size = 0;
    if (!ready_ || EVP_DigestFinal_ex(context_.get(), digest.data(), &size) != 1 || size != digest.size())
        return std::nullopt;
    ready_ = false;  // a finished context takes no more data until it is set up again
    return digest;
}

// Each read takes at most kHashReadBytes, so `buffer` must hold that many. onRead gets the offset
// reached after each read, and a failure it returns ends the hash with that code.
nRet HashFileRange(IFileIO& file, int64_t offset, int64_t length, Sha256& digest, char* buffer,
                   const HashReadHook& onRead) {
    const int64_t end = offset + length;
    while (offset < end) {
        const auto want = static_cast<uint32_t>(std::min<int64_t>(end - offset, kHashReadBytes));
        uint32_t read = 0;
        if (const nRet r = file.ReadAt(offset, buffer, want, &read); !IsSuccess(r)) return kTrace.Up(r);
        // Without this, a zero-byte read before `end` would loop forever.
        if (read == 0) return kTrace.FailWith(kMsgInvalidData, 0);  // the file ends early
        if (!digest.Update(buffer, read)) return kTrace.FailWith(kMsgSystemApi, 0);
        offset += read;
        if (onRead) {
            if (const nRet r = onRead(offset); !IsSuccess(r)) return r;
        }
    }
    return 0;
}

nRet DigestOfFile(const char16_t* path, const HashProgress& onProgress, Sha256Digest& out) {
    // Allocations that can't throw, so that a lack of memory becomes a result code.
    const FileIOPtr file(new (std::nothrow) CFileIOWin32);
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kHashReadBytes]);
    Sha256 digest;
    if (!file || !buffer) return kTrace.Fail(kMsgOutOfMemory);
    if (!digest.Ready()) return kTrace.FailWith(kMsgSystemApi, 0);
    if (const nRet r = file->Open(path, kOpenRead); !IsSuccess(r)) return kTrace.Up(r);
    uint64_t size = 0;
    if (const nRet r = file->GetSize(&size); !IsSuccess(r)) return kTrace.Up(r);
    const auto total = static_cast<int64_t>(size);
    // With no onProgress, every read counts as a success.
    const HashReadHook onRead = [&](int64_t end) { return onProgress ? onProgress(end, total) : nRet{0}; };
    if (const nRet r = HashFileRange(*file, 0, total, digest, buffer.get(), onRead); !IsSuccess(r)) return r;
    const auto result = digest.Final();
    if (!result) return kTrace.FailWith(kMsgSystemApi, 0);
    out = *result;
    return 0;
}

}  // namespace nimbrel
