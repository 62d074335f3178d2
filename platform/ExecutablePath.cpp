/*
 * Finds the running executable on Linux by reading the /proc/self/exe link into a 4096-byte
 * buffer; the directory is that path cut at its last slash.
 */
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/ExecutablePath.h"

namespace platform {

std::optional<std::string> ExecutablePath() {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0) return std::nullopt;
    // readlink truncates without notice and adds no terminator, so a result that fills the buffer
    // may be cut short.
    if (static_cast<size_t>(n) >= buffer.size()) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::optional<std::string> ExecutableDirectory() {
    auto path = ExecutablePath();
    if (!path) return std::nullopt;
    path->resize(path->rfind('/'));  // the kernel's path is absolute: there is always a slash
    return path;
}

const char kPathSeparator = '/';

}  // namespace platform
