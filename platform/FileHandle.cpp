// One open file on the POSIX file calls: pread and pwrite at positions, fdatasync at close, and
// the owner's write permission as the read-only attribute.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/FileHandle.h"
#include "platform/TextConversion.h"

namespace platform {
namespace {

// An unconvertible or empty path fails with EINVAL before any system call sees it.
std::optional<std::string> NarrowPath(std::u16string_view path) {
    auto narrow = Utf16ToUtf8(path);
    if (!narrow || narrow->empty()) {
        errno = EINVAL;
        return std::nullopt;
    }
    return narrow;
}

// kCreateAlways, and any value outside the enumeration, falls out of the switch into
// create-and-truncate.
int OpenFlagsFor(FileMode mode) {
    switch (mode) {
        case FileMode::kRead:
            return O_RDONLY;
        case FileMode::kReadWrite:
            return O_RDWR;
        case FileMode::kCreateAlways:
            break;
    }
    return O_RDWR | O_CREAT | O_TRUNC;
}

// Retries a call that a signal interrupted.
template <typename Call>
auto Retried(Call call) {
    // The result's type follows the call's (int for open, ssize_t for read), and only a negative
    // result with errno EINTR repeats the call.
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

}  // namespace

FileHandle::~FileHandle() {
    if (IsOpen()) Close();
}

bool FileHandle::IsOpen() const {
    return handle_ >= 0;
}

bool FileHandle::Open(std::u16string_view path, FileMode mode) {
    const auto narrow = NarrowPath(path);
    if (!narrow) return false;
    const bool writable = mode != FileMode::kRead;
    struct stat status {};
    // A read-only file opened for writing gets the owner's write bit first. Its permission bits,
    // setuid, setgid and sticky included (07777), are kept so they can be put back at Close.
    if (writable && stat(narrow->c_str(), &status) == 0 && (status.st_mode & S_IWUSR) == 0) {
        readOnlyPath_ = path;
        savedAttributes_ = status.st_mode & 07777;
        chmod(narrow->c_str(), savedAttributes_ | S_IWUSR);
    }
    // O_CLOEXEC keeps the descriptor out of child processes; a created file asks for 0666, which
    // the umask then narrows.
    const int fd = Retried([&] { return open(narrow->c_str(), OpenFlagsFor(mode) | O_CLOEXEC, 0666); });
    if (fd < 0) {
        // errno is saved because the chmod that restores the permission may overwrite it.
        const int error = errno;
        if (!readOnlyPath_.empty()) chmod(narrow->c_str(), savedAttributes_);
        readOnlyPath_.clear();
        errno = error;
        return false;
    }
    handle_ = fd;
    writable_ = writable;
    return true;
}

bool FileHandle::Size(uint64_t& size) const {
    struct stat status {};
    if (fstat(static_cast<int>(handle_), &status) != 0) return false;
    size = static_cast<uint64_t>(status.st_size);
    return true;
}

bool FileHandle::SetLength(uint64_t length) {
    uint64_t position = 0;
    // Seeking first means a failed seek leaves the length untouched; SetLength(1000) on a 10-byte
    // file ends with position 1000 and a 1000-byte file.
    if (!Seek(static_cast<int64_t>(length), FileOrigin::kBegin, position)) return false;
    const int fd = static_cast<int>(handle_);
    // ftruncate both shrinks and grows; fallocate with mode 0 never shrinks, so it runs only after
    // the length is set, and a zero length skips it.
    if (ftruncate(fd, static_cast<off_t>(length)) != 0) return false;
    // Real blocks for the whole length, without writing zeros; a file system that can't
    // preallocate still has the length, which is all a reader sees.
    return length == 0 || fallocate(fd, 0, 0, static_cast<off_t>(length)) == 0 || errno == EOPNOTSUPP;
}

bool FileHandle::Seek(int64_t offset, FileOrigin origin, uint64_t& position) {
    // Indexed by FileOrigin, so this order must match kBegin, kCurrent, kEnd.
    constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    const off_t moved =
        lseek(static_cast<int>(handle_), static_cast<off_t>(offset), kWhence[static_cast<int>(origin)]);
    if (moved < 0) return false;
    position = static_cast<uint64_t>(moved);
    return true;
}

bool FileHandle::Read(void* buffer, uint32_t count, uint32_t& done) {
    const ssize_t n = Retried([&] { return ::read(static_cast<int>(handle_), buffer, count); });
    if (n < 0) return false;
    done = static_cast<uint32_t>(n);
    return true;
}

bool FileHandle::Write(const void* buffer, uint32_t count, uint32_t& done) {
    const ssize_t n = Retried([&] { return ::write(static_cast<int>(handle_), buffer, count); });
    if (n < 0) return false;
    done = static_cast<uint32_t>(n);
    return true;
}

// pread neither uses nor moves the descriptor's offset, so concurrent ReadAt and WriteAt calls
// leave each other and the Read and Write position alone.
bool FileHandle::ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t& done) const {
    const ssize_t n =
        Retried([&] { return pread(static_cast<int>(handle_), buffer, count, static_cast<off_t>(offset)); });
    if (n < 0) return false;
    done = static_cast<uint32_t>(n);
    return true;
}

bool FileHandle::WriteAt(uint64_t offset, const void* buffer, uint32_t count, uint32_t& done) const {
    const ssize_t n =
        Retried([&] { return pwrite(static_cast<int>(handle_), buffer, count, static_cast<off_t>(offset)); });
    if (n < 0) return false;
    done = static_cast<uint32_t>(n);
    return true;
}

// Unlike Close, this syncs even a descriptor opened only for reading, and it drops any error.
void FileHandle::FlushData() const {
    fdatasync(static_cast<int>(handle_));
}

// A file system that can't sync (EINVAL, EROFS) has nothing to lose; any other sync failure (an
// I/O error, no space on a network share) is reported.
uint32_t FileHandle::Close() {
    uint32_t syncError = 0;
    const int fd = static_cast<int>(handle_);
    if (fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) syncError = static_cast<uint32_t>(errno);
    ::close(fd);
    handle_ = -1;
    writable_ = false;
    if (!readOnlyPath_.empty()) {
        // The permission bits go back only after the descriptor is closed, so the file is writable
        // for no longer than it is open.
        if (const auto narrow = NarrowPath(readOnlyPath_)) chmod(narrow->c_str(), savedAttributes_);
        readOnlyPath_.clear();
    }
    return syncError;
}

void RemoveUnlessReadOnly(const std::string& path) {
    struct stat status {};
    if (path.empty() || stat(path.c_str(), &status) != 0) return;
    // stat follows symbolic links, so a link to a writable regular file passes, and unlink then
    // removes the link, not its target.
    if (S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) != 0) unlink(path.c_str());
}

}  // namespace platform
