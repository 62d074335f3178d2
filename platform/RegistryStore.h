// The machine-wide registry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Windows: the registry itself, HKEY_LOCAL_MACHINE in its 64-bit view (RegistryStoreWin32.cpp).
// POSIX systems: a plain-text stand-in for it (see RegistryStore.cpp for its format), whose path
// is $NIMBREL_REGISTRY, else /etc/nimbrel/registry. A missing store file reads as an ordinary
// Windows 10 client machine with nothing installed. RegistryStorePath() exists only there.
std::string RegistryStorePath();

enum RegistryValueType : uint32_t { kRegistryString = 1, kRegistryDword = 4 };

class RegistryKey {
  public:
    // Opens a key of the machine-wide hive ("SOFTWARE\\Microsoft\\..."). Fails with the last system
    // error kErrorNotFound (SystemError.h) when the key does not exist, or with the error of
    // reading the store.
    static std::optional<RegistryKey> Open(std::u16string_view subKey);

    // Returns 0, or a system error in the system's numbering, also left as the last system error:
    // kErrorNotFound when the value does not exist, kErrorMoreData when `data` is too small for
    // it. With `data` null only the size is reported. Strings come back as UTF-16 with their
    // terminator (added when the registry holds one without), dwords as 4 bytes; `size` is in
    // bytes.
    int QueryValue(std::u16string_view name, uint32_t* type, void* data, uint32_t* size) const;

  private:
    struct Value {
        std::u16string name;
        uint32_t type;
        std::u16string text;
        uint32_t dword;
    };
    std::u16string path_;
    std::vector<Value> values_;  // the stand-in store's values of the key
    std::shared_ptr<void> key_;  // Windows: the open key (HKEY), closed with the last copy
};

// The Windows NT version the registry describes ("CurrentMajorVersionNumber" and
// "CurrentMinorVersionNumber", or "CurrentVersion" as "major.minor"). The stand-in store says
// 10.0 when it is missing and fails (false, last system error set) only when it exists but cannot
// be read; Windows fails when the key or both values cannot be read.
bool ReadNtVersion(uint32_t& major, uint32_t& minor);
// The system directory: Windows, GetSystemDirectoryW; the stand-in store, "SystemRoot" +
// "\\System32", else C:\Windows\System32.
std::optional<std::u16string> SystemDirectory();

}  // namespace platform
