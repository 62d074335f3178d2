// The machine-wide registry (Windows): keys under HKEY_LOCAL_MACHINE, always in the 64-bit view,
// opened for reading (RegOpenKeyExW) and read with RegQueryValueExW.
#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/RegistryStore.h"
#include "platform/TextConversion.h"
#include "platform/Win32Owners.h"

namespace platform {
namespace {

// Widens each UTF-16 unit into one wchar_t unit. On Windows wchar_t is 16 bits wide, so surrogate
// pairs pass through unchanged.
std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

// A value's type and bytes. A string comes back with its terminator even when it was stored
// without one, as the stand-in store hands it out.
struct ValueBytes {
    DWORD type = 0;
    std::vector<BYTE> bytes;
};

// The first call runs with an empty buffer, so RegQueryValueExW reports only the size. A success
// with size > 0 then means "resize and read again". ERROR_MORE_DATA means the value grew since the
// size was taken, so the loop retries with the new size. An empty value leaves `bytes` empty and
// ends the loop on the first success.
LSTATUS ReadValue(HKEY key, const std::wstring& name, ValueBytes& value) {
    for (;;) {
        DWORD size = static_cast<DWORD>(value.bytes.size());
        const LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &value.type,
                                                value.bytes.empty() ? nullptr : value.bytes.data(), &size);
        if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && value.bytes.empty() && size > 0)) {
            value.bytes.resize(size);  // the value may grow between the calls: ask again
            continue;
        }
        if (status != ERROR_SUCCESS) return status;
        value.bytes.resize(size);
        break;
    }
    const bool isString = value.type == REG_SZ || value.type == REG_EXPAND_SZ;
    if (isString) {
        // An odd byte count loses its last byte, for example 5 bytes become 4, so the check below
        // reads a whole last unit.
        value.bytes.resize(value.bytes.size() & ~size_t{1});  // whole UTF-16 units
        const size_t units = value.bytes.size() / 2;
        // Example: "ab" stored without a terminator is 4 bytes whose last unit is 'b', so two zero
        // bytes are appended, giving 6. An empty string value (0 bytes) also gets a terminator and
        // becomes 2 bytes.
        const bool terminated =
            units > 0 && value.bytes[2 * units - 2] == 0 && value.bytes[2 * units - 1] == 0;
        if (!terminated) value.bytes.insert(value.bytes.end(), {0, 0});
    }
    return ERROR_SUCCESS;
}

}  // namespace

// The key is opened for querying only, and always in the 64-bit view whatever the process's
// bitness. RegOpenKeyExW returns its error instead of setting it, so the status is copied into the
// last error. `values_` stays empty here. The deleter closes the HKEY when the last copy of the
// key goes.
std::optional<RegistryKey> RegistryKey::Open(std::u16string_view subKey) {
    HKEY raw = nullptr;
    const LSTATUS status =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(subKey).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &raw);
    if (status != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(status));
        return std::nullopt;
    }
    RegistryKey key;
    key.path_ = std::u16string(subKey);
    key.key_ = std::shared_ptr<void>(raw, [](void* k) { RegCloseKey(static_cast<HKEY>(k)); });
    return key;
}

int RegistryKey::QueryValue(std::u16string_view name, uint32_t* type, void* data, uint32_t* size) const {
    const auto fail = [](LSTATUS status) {
        SetLastError(static_cast<DWORD>(status));
        return static_cast<int>(status);
    };
    // A default-constructed key has no handle and fails here, just as a null `size` does.
    if (size == nullptr || key_ == nullptr) return fail(ERROR_INVALID_PARAMETER);
    ValueBytes value;
    // The value is read afresh on every call. A size query followed by a data query can therefore
    // see different sizes if the value changes in between.
    if (const LSTATUS status = ReadValue(static_cast<HKEY>(key_.get()), Wide(name), value);
        status != ERROR_SUCCESS)
        return fail(status);
    const auto bytes = static_cast<uint32_t>(value.bytes.size());
    if (type != nullptr) *type = value.type;
    // `type` is already written before this check. Example: a 6-byte string with *size 4 sets
    // *size to 6 and fails with ERROR_MORE_DATA. With `data` null the call only reports the size
    // and returns 0.
    if (data != nullptr && *size < bytes) {
        *size = bytes;
        return fail(ERROR_MORE_DATA);
    }
    if (data != nullptr) std::memcpy(data, value.bytes.data(), bytes);
    *size = bytes;
    return 0;
}

namespace {

constexpr std::u16string_view kCurrentVersionKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// A value longer than 4 bytes fails with ERROR_MORE_DATA. A value of any type other than REG_DWORD
// also yields nothing.
std::optional<uint32_t> DwordValue(const RegistryKey& key, std::u16string_view name) {
    uint32_t type = 0, value = 0, size = sizeof value;
    if (key.QueryValue(name, &type, &value, &size) != 0 || type != kRegistryDword) return std::nullopt;
    return value;
}

// Only REG_SZ passes the type check, so REG_EXPAND_SZ gives nothing. The first call's size
// includes the terminator, and Utf16Length trims at the first NUL. If the value grew between the
// two calls, the second call fails and nothing is returned.
std::optional<std::string> StringValue(const RegistryKey& key, std::u16string_view name) {
    uint32_t type = 0, size = 0;
    if (key.QueryValue(name, &type, nullptr, &size) != 0 || type != kRegistryString) return std::nullopt;
    std::u16string text(size / sizeof(char16_t), u'\0');
    if (key.QueryValue(name, &type, text.data(), &size) != 0) return std::nullopt;
    text.resize(Utf16Length(text.c_str(), text.size()));
    return Utf16ToUtf8(text);
}

}  // namespace

bool ReadNtVersion(uint32_t& major, uint32_t& minor) {
    const auto key = RegistryKey::Open(kCurrentVersionKey);
    if (!key) return false;
    // Windows 10 and later name their version in two numbers; "CurrentVersion" stays at 6.3 there.
    if (const auto m = DwordValue(*key, u"CurrentMajorVersionNumber")) {
        major = *m;
        // A missing minor number reads as 0.
        minor = DwordValue(*key, u"CurrentMinorVersionNumber").value_or(0);
        return true;
    }
    const auto text = StringValue(*key, u"CurrentVersion");
    if (!text) return false;
    char* end = nullptr;
    // Example: "6.3" gives major 6 and leaves `end` on the '.', so minor parses as 3. "10" has no
    // '.', so minor is 0.
    major = static_cast<uint32_t>(std::strtoul(text->c_str(), &end, 10));
    minor = (*end == '.') ? static_cast<uint32_t>(std::strtoul(end + 1, nullptr, 10)) : 0;
    return true;
}

std::optional<std::u16string> SystemDirectory() {
    wchar_t directory[MAX_PATH] = {};
    // On success the result is the length without the terminator. When the buffer is too small it
    // is the size needed including the terminator, hence the test n >= MAX_PATH.
    const UINT n = GetSystemDirectoryW(directory, MAX_PATH);
    if (n == 0) return std::nullopt;
    if (n >= MAX_PATH) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return std::nullopt;
    }
    return std::u16string(directory, directory + n);
}

}  // namespace platform
