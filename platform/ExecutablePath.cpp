#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/ExecutablePath.h"

namespace platform {

std::optional<std::string> ExecutablePath() {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0) return std::nullopt;
    if (static_cast<size_t>(n) >= buffer.size()) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace platform
