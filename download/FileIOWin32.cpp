#include "download/FileIOWin32.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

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

// The saved attribute word: bit 0 is the read-only attribute (no write permission for the owner),
// bits 8 and up hold the permission bits that Close puts back.
constexpr uint32_t kReadOnlyAttribute = 0x1;
constexpr int kAttributeShift = 8;

constexpr uint32_t AttributesOf(mode_t mode) {
    const uint32_t permissions = mode & 07777;
    return (permissions << kAttributeShift) | ((permissions & S_IWUSR) == 0 ? kReadOnlyAttribute : 0);
}
constexpr mode_t PermissionsOf(uint32_t attributes) {
    return static_cast<mode_t>(attributes >> kAttributeShift);
}
constexpr bool IsReadOnly(uint32_t attributes) {
    return attributes != CFileIOWin32::kInvalidAttributes && (attributes & kReadOnlyAttribute) != 0;
}

// The path as UTF-8, or nothing (errno set) when it is too long, empty or not valid UTF-16.
std::optional<std::string> NarrowPath(const char16_t* path) {
    const size_t limit = platform::LongestPathUnits();
    const size_t length = platform::Utf16Length(path, limit);
    if (length >= limit) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    auto narrow = platform::Utf16ToUtf8(std::u16string_view(path, length));
    if (!narrow || narrow->empty()) {
        errno = EINVAL;
        return std::nullopt;
    }
    return narrow;
}

std::optional<int> OpenFlagsFor(int32_t mode) {
    switch (mode) {
        case kOpenRead:
            return O_RDONLY;
        case kOpenReadWrite:
            return O_RDWR;
        case kOpenCreateAlways:
            return O_RDWR | O_CREAT | O_TRUNC;
        default:
            return std::nullopt;
    }
}

bool IsDiskFull(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// Writes all `count` bytes, `writeSome(done)` making one write call from byte `done` on. A call
// that writes nothing is a failure, not a reason to try for ever.
template <typename WriteSome>
nRet WriteAll(uint32_t count, uint32_t* written, WriteSome writeSome) {
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = writeSome(done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return kTrace.Fail(IsDiskFull(errno) ? kMsgDiskFull : kMsgWriteFile);
        done += static_cast<uint32_t>(n);
    }
    if (written != nullptr) *written = done;
    return 0;
}

}  // namespace

CFileIOWin32::~CFileIOWin32() {
    if (open_ != 0) Close();
}

nRet CFileIOWin32::Open(const char16_t* path, int32_t mode) {
    if (path == nullptr) return kTrace.FailWith(kMsgOpenFile, EINVAL);
    const auto narrow = NarrowPath(path);
    if (!narrow) return kTrace.Fail(kMsgOpenFile);
    const auto flags = OpenFlagsFor(mode);
    if (!flags) return kTrace.FailWith(kMsgOpenFile, EINVAL);

    if (mode != kOpenRead) {
        struct stat status {};
        savedAttributes_ =
            stat(narrow->c_str(), &status) == 0 ? AttributesOf(status.st_mode) : kInvalidAttributes;
        if (IsReadOnly(savedAttributes_)) chmod(narrow->c_str(), PermissionsOf(savedAttributes_) | S_IWUSR);
    }
    int fd;
    do {
        fd = open(narrow->c_str(), *flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return kTrace.Fail(kMsgOpenFile);

    fd_ = fd;
    open_ = 1;
    path_ = path;
    return 0;
}

nRet CFileIOWin32::GetSize(uint64_t* size) {
    if (open_ == 0) return kTrace.FailWith(kMsgNotInitialized, EBADF);
    if (size == nullptr) return kTrace.FailWith(kMsgNullPointer, EINVAL);
    struct stat status {};
    if (fstat(fd_, &status) != 0) return kTrace.Fail(kMsgReadFile);
    *size = static_cast<uint64_t>(status.st_size);
    return 0;
}

nRet CFileIOWin32::SetSize(uint64_t length) {
    if (open_ == 0) return kTrace.FailWith(kMsgNotInitialized, EBADF);
    uint64_t position = 0;
    if (const nRet r = Seek(static_cast<int64_t>(length), kSeekBegin, &position); !IsSuccess(r))
        return kTrace.Up(r);
    if (position != length) return MakeResult(__LINE__, kMsgSeekFile, platform::LastSystemError());
    if (ftruncate(fd_, static_cast<off_t>(length)) != 0) return kTrace.Fail(kMsgSeekFile);
    // Real blocks for the whole length, without writing zeros; a file system that can't
    // preallocate still has the length, which is all a reader sees.
    if (length > 0 && fallocate(fd_, 0, 0, static_cast<off_t>(length)) != 0 && errno != EOPNOTSUPP)
        return kTrace.Fail(kMsgSeekFile);
    return 0;
}

nRet CFileIOWin32::Seek(int64_t offset, int32_t origin, uint64_t* position) {
    if (open_ == 0) return kTrace.FailWith(kMsgNotInitialized, EBADF);
    constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < kSeekBegin || origin > kSeekEnd) return kTrace.FailWith(kMsgSeekFile, EINVAL);
    const off_t moved = lseek(fd_, static_cast<off_t>(offset), kWhence[origin]);
    if (moved < 0) return kTrace.Fail(kMsgSeekFile);
    if (position != nullptr) *position = static_cast<uint64_t>(moved);
    return 0;
}

nRet CFileIOWin32::Read(void* buffer, uint32_t count, uint32_t* read) {
    if (open_ == 0) return kTrace.FailWith(kMsgNotInitialized, EBADF);
    ssize_t n;
    do {
        n = ::read(fd_, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return kTrace.Fail(kMsgReadFile);
    if (read != nullptr) *read = static_cast<uint32_t>(n);
    return 0;
}

nRet CFileIOWin32::Write(const void* buffer, uint32_t count, uint32_t* written) {
    if (open_ == 0) return kTrace.FailWith(kMsgNotInitialized, EBADF);
    const auto* bytes = static_cast<const char*>(buffer);
    return WriteAll(count, written, [&](uint32_t done) { return ::write(fd_, bytes + done, count - done); });
}

// Positioned reads and writes leave the file position alone by themselves, and are atomic with
// respect to other users of the same object.
nRet CFileIOWin32::ReadAt(int64_t offset, void* buffer, uint32_t count, uint32_t* read) {
    if (open_ == 0) return kTrace.FailWith(kMsgNotInitialized, EBADF);
    if (offset < 0) return kTrace.FailWith(kMsgSeekFile, EINVAL);
    ssize_t n;
    do {
        n = pread(fd_, buffer, count, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return kTrace.Fail(kMsgReadFile);
    if (read != nullptr) *read = static_cast<uint32_t>(n);
    return 0;
}

nRet CFileIOWin32::WriteAt(int64_t offset, const void* buffer, uint32_t count, uint32_t* written) {
    if (open_ == 0) return kTrace.FailWith(kMsgNotInitialized, EBADF);
    if (offset < 0) return kTrace.FailWith(kMsgSeekFile, EINVAL);
    const auto* bytes = static_cast<const char*>(buffer);
    return WriteAll(count, written, [&](uint32_t done) {
        return pwrite(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
    });
}

nRet CFileIOWin32::Unsupported() {
    if (open_ == 0) return kTrace.FailWith(kMsgNotInitialized, EBADF);
    return kTrace.FailWith(kMsgNotSupported, ENOTSUP);
}

nRet CFileIOWin32::Flush() {
    if (open_ == 0) return kTrace.FailWith(kMsgNotInitialized, EBADF);
    fdatasync(fd_);  // like the system's flush, its outcome is not ours to report
    return 0;
}

// Closing syncs the file's data to the disk first: a download reported complete must be on the
// disk, not only in the page cache. A file system that can't sync (EINVAL, EROFS) has nothing to
// lose; any other sync failure (an I/O error, no space on a network share) is reported.
nRet CFileIOWin32::Close() {
    if (open_ == 0) return kTrace.FailWith(kMsgNotInitialized, EBADF);
    int syncError = 0;
    if (fd_ >= 0) {
        if (fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) syncError = errno;
        ::close(fd_);
        fd_ = -1;
    }
    if (IsReadOnly(savedAttributes_)) {
        if (const auto narrow = NarrowPath(path_.c_str()))
            chmod(narrow->c_str(), PermissionsOf(savedAttributes_));
    }
    savedAttributes_ = 0;
    open_ = 0;
    if (syncError != 0)
        return kTrace.FailWith(IsDiskFull(syncError) ? kMsgDiskFull : kMsgWriteFile, syncError);
    return 0;
}
