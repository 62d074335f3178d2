// The instance lock (Windows): a named mutex in the session's namespace ("Local\"), created
// owned. The system destroys it when the last handle closes, which includes the end of its
// holder in any way, and the handle is not inheritable, so a child process does not keep it.
// Each session of a user (and each user) runs one copy.
//
// The handle is kept in the int that holds a descriptor on POSIX systems: kernel handles fit in
// 32 bits on 64-bit Windows, which sign-extends them back (HandleToLong, LongToHandle).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <string>
#include <utility>

#include "platform/InstanceLock.h"
#include "platform/TextConversion.h"
#include "platform/Win32Owners.h"

namespace platform {
namespace {

constexpr wchar_t kSessionScope[] = L"Local\\";
// The room a kernel object's name has (MAX_PATH units, the terminator included), less the scope.
constexpr size_t kNameRoom = MAX_PATH - 1 - (sizeof kSessionScope / sizeof(wchar_t) - 1);

// FNV-1a: the same value for the same name in every build and every process.
uint64_t StableHash(std::wstring_view text) {
    uint64_t hash = 0xcbf29ce484222325;
    for (const wchar_t c : text) hash = (hash ^ static_cast<uint16_t>(c)) * 0x100000001b3;
    return hash;
}

// The object's name for a lock name of any length: a backslash would name a namespace, so it
// becomes a slash; a name that does not fit keeps its beginning and ends in a hash of the whole,
// so that different names still make different locks.
std::wstring ObjectName(std::wstring name) {
    std::ranges::replace(name, L'\\', L'/');
    if (name.size() > kNameRoom) {
        wchar_t hash[1 + 16 + 1];  // "#", 16 hex digits, NUL
        swprintf(hash, std::size(hash), L"#%016llx", static_cast<unsigned long long>(StableHash(name)));
        name.resize(kNameRoom - (std::size(hash) - 1));
        name += hash;
    }
    return kSessionScope + name;
}

void Close(int descriptor) {
    if (descriptor != -1) CloseHandle(LongToHandle(descriptor));
}

}  // namespace

std::optional<InstanceLock> InstanceLock::Create(std::string_view name) {
    const auto wideName = Utf8ToWide(name);
    if (!wideName || wideName->empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    win32::UniqueHandle mutex(CreateMutexW(nullptr, TRUE, ObjectName(*wideName).c_str()));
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
