// The instance lock (Windows): a named mutex in the session's namespace ("Local\"), created
// owned. The system destroys it when the last handle closes, which includes the end of its
// holder in any way, and the handle is not inheritable, so a child process does not keep it.
// Each session of a user (and each user) runs one copy.
//
// The handle is kept in the int that holds a descriptor on POSIX systems: kernel handles fit in
// 32 bits on 64-bit Windows, which sign-extends them back (HandleToLong, LongToHandle).
#include <windows.h>

#include <string>
#include <utility>

#include "platform/InstanceLock.h"
#include "platform/TextConversion.h"
#include "platform/Win32Owners.h"

namespace platform {
namespace {

constexpr wchar_t kSessionScope[] = L"Local\\";

void Close(int descriptor) {
    if (descriptor != -1) CloseHandle(LongToHandle(descriptor));
}

}  // namespace

std::optional<InstanceLock> InstanceLock::Create(std::string_view name) {
    const auto wideName = Utf8ToWide(name);
    if (!wideName || wideName->empty() || wideName->find(L'\\') != std::wstring::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    const std::wstring full = kSessionScope + *wideName;
    if (full.size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return std::nullopt;
    }
    win32::UniqueHandle mutex(CreateMutexW(nullptr, TRUE, full.c_str()));
    if (mutex == nullptr) return std::nullopt;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        mutex.reset();
        SetLastError(ERROR_ALREADY_EXISTS);
        return std::nullopt;
    }
    return InstanceLock(HandleToLong(mutex.release()));
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        Close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    Close(descriptor_);
}

}  // namespace platform
