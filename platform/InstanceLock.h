// The lock that lets one copy of the program run.
#pragma once

#include <optional>
#include <string_view>

namespace platform {

// A lock named across the user's processes, held until it is destroyed or the process ends in any
// way (also by SIGKILL or TerminateProcess); a child process does not inherit it. POSIX: a unix
// socket in the abstract namespace, per user. Windows: a named mutex in the session's namespace
// ("Local\<name>"), per session.
class InstanceLock {
  public:
    // Takes the lock `name` (any length) for the calling user. Returns the lock when this process
    // now holds it; none with the last system error kErrorAlreadyExists (SystemError.h) when
    // another process holds it, or another error when it cannot be made at all.
    static std::optional<InstanceLock> Create(std::string_view name);
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

  private:
    explicit InstanceLock(int descriptor) : descriptor_(descriptor) {}
    // The socket's descriptor, or the mutex handle (HandleToLong); -1 when none.
    int descriptor_ = -1;
};

}  // namespace platform
