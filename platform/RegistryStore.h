// The machine-wide registry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A plain-text stand-in for the machine-wide registry (see RegistryStore.cpp for its format).
// Its path is $NIMBREL_REGISTRY, else /etc/nimbrel/registry. A missing store file reads as an
// ordinary Windows 10 client machine with nothing installed.
std::string RegistryStorePath();

enum RegistryValueType : uint32_t { kRegistryString = 1, kRegistryDword = 4 };

class RegistryKey {
  public:
    // Opens a key of the machine-wide hive ("SOFTWARE\\Microsoft\\..."). Fails with errno ENOENT
    // when the key does not exist, or with the errno of reading the store.
    static std::optional<RegistryKey> Open(std::u16string_view subKey);

    // Returns 0, or an errno-style status: ENOENT when the value does not exist, ERANGE when `data`
    // is too small for it. With `data` null only the size is reported. Strings come back as
    // UTF-16 with their terminator, dwords as 4 bytes; `size` is in bytes.
    int QueryValue(std::u16string_view name, uint32_t* type, void* data, uint32_t* size) const;

  private:
    struct Value {
        std::u16string name;
        uint32_t type;
        std::u16string text;
        uint32_t dword;
    };
    std::u16string path_;
    std::vector<Value> values_;
};

// The Windows NT version the registry store describes ("CurrentMajorVersionNumber" and
// "CurrentMinorVersionNumber", or "CurrentVersion" as "major.minor"), else 10.0.
// Fails (false, errno set) only when the store exists but cannot be read.
bool ReadNtVersion(uint32_t& major, uint32_t& minor);
// The system directory the store describes ("SystemRoot" + "\\System32"), else C:\Windows\System32.
std::optional<std::u16string> SystemDirectory();

}  // namespace platform
