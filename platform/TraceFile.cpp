// The trace log's file on POSIX systems: the XDG state folder, descriptors opened with O_APPEND.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "platform/TraceFile.h"

namespace platform {
namespace {

// Creates each prefix of the path in turn, so the search for '/' starts at index 1 and the root is
// skipped. For "/a/b" it makes "/a", then "/a/b" when find gives npos and substr takes the whole
// path. A part that already exists is passed over; any other failure stops with errno set.
bool MakeDirectories(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

}  // namespace

std::optional<std::string> ProgramStateDirectory() {
    std::string directory;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        directory = state;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        directory = std::string(home) + "/.local/state";
    } else {
        // Set so the caller finds a system error, as ProgramStateDirectory promises.
        errno = ENOENT;
        return std::nullopt;
    }
    directory += "/nimbrel";
    if (!MakeDirectories(directory)) return std::nullopt;
    return directory;
}

std::string TraceStamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[64];
    // strftime writes the 19 date characters. The nanoseconds become milliseconds, for example
    // 123456789 ns gives ".123". The id is the kernel's thread id from gettid.
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03ld [%ld] ", now.tv_nsec / 1000000L,
                  static_cast<long>(syscall(SYS_gettid)));
    return text;
}

std::optional<AppendFile> AppendFile::Open(const std::string& path) {
    // O_APPEND puts each write at the end of the file. Mode 0600 applies only when the file is
    // created.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // If fstat fails, the count starts at 0.
    const uint64_t size = fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    return AppendFile(fd, size);
}

AppendFile::AppendFile(AppendFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(other.size_) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, -1);
        size_ = other.size_;
    }
    return *this;
}

AppendFile::~AppendFile() {
    Close();
}

void AppendFile::Close() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    // -1 marks no descriptor, so a second Close does nothing.
    handle_ = -1;
}

bool AppendFile::Append(std::string_view bytes) {
    const ssize_t written = write(static_cast<int>(handle_), bytes.data(), bytes.size());
    // The size counts what was written, even on a short write. An empty `bytes` writes 0 and
    // returns true. A failed write (-1) keeps the errno that write set.
    if (written > 0) size_ += static_cast<uint64_t>(written);
    if (written == static_cast<ssize_t>(bytes.size())) return true;
    if (written >= 0) errno = ENOSPC;  // a short write: the disk is full
    return false;
}

}  // namespace platform
