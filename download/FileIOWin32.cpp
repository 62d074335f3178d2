/*
 * Implements IFileIO on platform::FileHandle. Each method but Open first checks that the handle is
 * open. It then checks its arguments, makes the system call and turns a failure into a traced
 * result code. Write and WriteAt go through WriteAll, which repeats the system write until every
 * byte is written. Write failures and the sync done by Close both pass through WriteFailure, so a
 * full disk is reported the same way wherever it is found. Open on an object that is already open
 * closes the earlier file first, so one object can be opened again on another path.
 */
#include "download/FileIOWin32.h"

#include <optional>
#include <string_view>

#include "core/TraceSite.h"
#include "platform/PathLimits.h"
#include "platform/SystemError.h"
#include "platform/TextConversion.h"

using nimbrel::kOpenCreateAlways;
using nimbrel::kOpenRead;
using nimbrel::kOpenReadWrite;
using nimbrel::kSeekBegin;
using nimbrel::kSeekEnd;

namespace {

constexpr TraceSite kTrace{".\\FileIOWin32"};

// Maps the interface's three open modes onto the platform's. Any other number gives nullopt, which
// Open refuses as an invalid parameter.
std::optional<platform::FileMode> FileModeOf(int32_t mode) {
    switch (mode) {
        case kOpenRead:
            return platform::FileMode::kRead;
        case kOpenReadWrite:
            return platform::FileMode::kReadWrite;
        case kOpenCreateAlways:
            return platform::FileMode::kCreateAlways;
        default:
            return std::nullopt;
    }
}

// The default `at` is filled in where WriteFailure is called, so the trace names the line in
// WriteAll or Close that failed rather than this one.
nRet WriteFailure(uint32_t error, SourceLocation at = SourceLocation::current()) {
    return kTrace.FailWith(platform::IsDiskFull(error) ? kMsgDiskFull : kMsgWriteFile, error, at);
}

// Writes all `count` bytes, `writeSome(done, n)` making one write call from byte `done` on. A call
// that writes nothing is a failure, not a reason to try for ever.
template <typename WriteSome>
nRet WriteAll(uint32_t count, uint32_t* written, WriteSome writeSome) {
    uint32_t done = 0;
    while (done < count) {
        uint32_t n = 0;
        if (!writeSome(done, n)) return WriteFailure(platform::LastSystemError());
        // A call that succeeds but writes nothing ends the loop with kErrorWriteFault, not the
        // last system error. For count 10, a call writing 6 bytes leaves done at 6, and the next
        // call writes the remaining 4 from byte 6.
        if (n == 0) return WriteFailure(platform::kErrorWriteFault);
        done += n;
    }
    // `written` is set only on success; a failure leaves it as the caller had it, so a partial
    // count is never reported.
    if (written != nullptr) *written = done;
    return 0;
}

}  // namespace

nRet CFileIOWin32::Open(const char16_t* path, int32_t mode) {
    if (path == nullptr) return kTrace.FailWith(kMsgOpenFile, platform::kErrorInvalidParameter);
    const size_t limit = platform::LongestPathUnits();
    // A length that reaches the limit is refused as too long. This check comes before the empty
    // check, so the view handed to the handle never exceeds the longest path the platform takes.
    const size_t length = platform::Utf16Length(path, limit);
    if (length >= limit) return kTrace.FailWith(kMsgOpenFile, platform::kErrorNameTooLong);
    if (length == 0) return kTrace.FailWith(kMsgOpenFile, platform::kErrorInvalidParameter);
    const auto fileMode = FileModeOf(mode);
    if (!fileMode) return kTrace.FailWith(kMsgOpenFile, platform::kErrorInvalidParameter);
    // Closing first also syncs the earlier file's data, as Close does.
    if (file_.IsOpen()) Close();
    if (!file_.Open(std::u16string_view(path, length), *fileMode)) return kTrace.Fail(kMsgOpenFile);
    return 0;
}

nRet CFileIOWin32::GetSize(uint64_t* size) {
    // Like every method but Open, this fails with kMsgNotInitialized before the file is opened or
    // after Close.
    if (!file_.IsOpen()) return kTrace.FailWith(kMsgNotInitialized, platform::kErrorBadHandle);
    if (size == nullptr) return kTrace.FailWith(kMsgNullPointer, platform::kErrorInvalidParameter);
    if (!file_.Size(*size)) return kTrace.Fail(kMsgReadFile);
    return 0;
}

nRet CFileIOWin32::SetSize(uint64_t length) {
    if (!file_.IsOpen()) return kTrace.FailWith(kMsgNotInitialized, platform::kErrorBadHandle);
    if (!file_.SetLength(length)) return kTrace.Fail(kMsgSeekFile);
    return 0;
}

nRet CFileIOWin32::Seek(int64_t offset, int32_t origin, uint64_t* position) {
    if (!file_.IsOpen()) return kTrace.FailWith(kMsgNotInitialized, platform::kErrorBadHandle);
    // Only 0 to 2 pass; the number is then handed on unchanged as a platform::FileOrigin.
    if (origin < kSeekBegin || origin > kSeekEnd)
        return kTrace.FailWith(kMsgSeekFile, platform::kErrorInvalidParameter);
    uint64_t moved = 0;
    if (!file_.Seek(offset, static_cast<platform::FileOrigin>(origin), moved))
        return kTrace.Fail(kMsgSeekFile);
    if (position != nullptr) *position = moved;
    return 0;
}

// Read makes one call and does not loop, so `read` may come back smaller than count without any
// failure.
nRet CFileIOWin32::Read(void* buffer, uint32_t count, uint32_t* read) {
    if (!file_.IsOpen()) return kTrace.FailWith(kMsgNotInitialized, platform::kErrorBadHandle);
    uint32_t done = 0;
    if (!file_.Read(buffer, count, done)) return kTrace.Fail(kMsgReadFile);
    if (read != nullptr) *read = done;
    return 0;
}

nRet CFileIOWin32::Write(const void* buffer, uint32_t count, uint32_t* written) {
    if (!file_.IsOpen()) return kTrace.FailWith(kMsgNotInitialized, platform::kErrorBadHandle);
    const auto* bytes = static_cast<const char*>(buffer);
    return WriteAll(count, written,
                    [&](uint32_t done, uint32_t& n) { return file_.Write(bytes + done, count - done, n); });
}

// Positioned reads and writes leave the file position alone, and are atomic with respect to other
// users of the same object.
nRet CFileIOWin32::ReadAt(int64_t offset, void* buffer, uint32_t count, uint32_t* read) {
    if (!file_.IsOpen()) return kTrace.FailWith(kMsgNotInitialized, platform::kErrorBadHandle);
    // A negative offset is refused before the unsigned cast, which would turn it into a huge
    // position.
    if (offset < 0) return kTrace.FailWith(kMsgSeekFile, platform::kErrorInvalidParameter);
    uint32_t done = 0;
    if (!file_.ReadAt(static_cast<uint64_t>(offset), buffer, count, done)) return kTrace.Fail(kMsgReadFile);
    if (read != nullptr) *read = done;
    return 0;
}

nRet CFileIOWin32::WriteAt(int64_t offset, const void* buffer, uint32_t count, uint32_t* written) {
    if (!file_.IsOpen()) return kTrace.FailWith(kMsgNotInitialized, platform::kErrorBadHandle);
    if (offset < 0) return kTrace.FailWith(kMsgSeekFile, platform::kErrorInvalidParameter);
    const auto* bytes = static_cast<const char*>(buffer);
    return WriteAll(count, written, [&](uint32_t done, uint32_t& n) {
        // Each repeat writes at offset + done. For offset 1000 and 300 bytes, a first call that
        // writes 256 leaves the next call writing 44 bytes at 1256.
        return file_.WriteAt(static_cast<uint64_t>(offset) + done, bytes + done, count - done, n);
    });
}

nRet CFileIOWin32::Unsupported() {
    if (!file_.IsOpen()) return kTrace.FailWith(kMsgNotInitialized, platform::kErrorBadHandle);
    // Always a failure: kMsgNotSupported on an open file, kMsgNotInitialized otherwise.
    return kTrace.FailWith(kMsgNotSupported, platform::kErrorNotSupported);
}

nRet CFileIOWin32::Flush() {
    if (!file_.IsOpen()) return kTrace.FailWith(kMsgNotInitialized, platform::kErrorBadHandle);
    file_.FlushData();  // like the system's flush, its outcome is not ours to report
    return 0;
}

// Closing syncs the file's data to the disk first: a download reported complete must be on the
// disk, not only in the system's cache. A sync that failed is a write that failed.
nRet CFileIOWin32::Close() {
    if (!file_.IsOpen()) return kTrace.FailWith(kMsgNotInitialized, platform::kErrorBadHandle);
    // The handle's Close returns the sync's system error, 0 when the sync worked, so a full disk
    // found only now still reads as kMsgDiskFull.
    if (const uint32_t syncError = file_.Close(); syncError != 0) return WriteFailure(syncError);
    return 0;
}
