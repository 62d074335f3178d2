// The instance lock: a listening unix socket in the abstract namespace. The kernel frees the name
// the moment the last descriptor closes, so a process killed in any way leaves no stale lock, and
// SOCK_CLOEXEC keeps a child process from holding it on. Abstract names are shared by every user
// of the network namespace, so the user id is part of the name: each user has a lock of each name.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/InstanceLock.h"

namespace platform {
namespace {

// The room an abstract name has after its leading NUL byte.
constexpr size_t kNameRoom = sizeof(sockaddr_un::sun_path) - 1;

// FNV-1a: the same value for the same name in every build and every process.
uint64_t StableHash(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325;
    for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001b3;
    return hash;
}

// A name that does not fit (a display on a host with a long name, say) keeps its beginning and
// ends in a hash of the whole, so that different names still make different locks.
std::string FittedName(std::string full) {
    if (full.size() <= kNameRoom) return full;
    char hash[1 + 16 + 1];  // "#", 16 hex digits, NUL
    std::snprintf(hash, sizeof hash, "#%016llx", static_cast<unsigned long long>(StableHash(full)));
    const std::string_view tail(hash);
    full.resize(kNameRoom - tail.size());
    return full.append(tail);
}

}  // namespace

std::optional<InstanceLock> InstanceLock::Create(std::string_view name) {
    const std::string full = FittedName(std::string(name) + "-" + std::to_string(getuid()));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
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
