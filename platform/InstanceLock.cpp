// The instance lock: a listening unix socket in the abstract namespace. The kernel frees the name
// the moment the last descriptor closes, so a process killed in any way leaves no stale lock, and
// SOCK_CLOEXEC keeps a child process from holding it on. Abstract names are shared by every user
// of the network namespace, so the user id is part of the name: each user runs one copy.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>

#include "platform/InstanceLock.h"

namespace platform {

std::optional<InstanceLock> InstanceLock::Create(std::string_view name) {
    const std::string full = std::string(name) + "-" + std::to_string(getuid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (full.size() + 1 > sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    address.sun_path[0] = '\0';  // abstract: no file, gone with the socket
    full.copy(address.sun_path + 1, full.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());

    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return std::nullopt;
    if (bind(descriptor, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        listen(descriptor, 1) != 0) {
        const int error = errno == EADDRINUSE ? EEXIST : errno;
        close(descriptor);
        errno = error;
        return std::nullopt;
    }
    return InstanceLock(descriptor);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (descriptor_ >= 0) close(descriptor_);
}

}  // namespace platform
