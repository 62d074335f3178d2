// A plain-text stand-in for the machine-wide registry. The store looks like this:
//
//   # comment
//   [SOFTWARE\Microsoft\Windows NT\CurrentVersion]
//   InstallationType = Client
//   CurrentMajorVersionNumber = dword:10
//
// A key line may carry a "HKEY_LOCAL_MACHINE\" or "HKLM\" prefix. Key and value names compare
// without regard to ASCII case, as the registry's do. "dword:" values are numbers (decimal, or hex
// with 0x); everything else is a string (surrounding double quotes are dropped). The file is UTF-8.
//
// A machine without a store file reads as an ordinary Windows 10 client (kMissingStore below): the
// program's queries of the system then answer as on the machine it was made for, instead of failing
// on every clean install. A store that exists but cannot be read still fails.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/AsciiText.h"
#include "platform/RegistryStore.h"
#include "platform/TextConversion.h"

namespace platform {
namespace {

constexpr char kDefaultStorePath[] = "/etc/nimbrel/registry";

// What a missing store reads as: the version key of an ordinary Windows 10 client, nothing else
// (no installer record, so the installed language falls back as on a machine without one).
constexpr char kMissingStore[] =
    "[SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n"
    "CurrentMajorVersionNumber = dword:10\n"
    "CurrentMinorVersionNumber = dword:0\n"
    "CurrentVersion = 6.3\n"
    "InstallationType = Client\n"
    "SystemRoot = C:\\Windows\n";

char16_t AsciiLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    return std::ranges::equal(a, b, [](char16_t x, char16_t y) { return AsciiLower(x) == AsciiLower(y); });
}

std::u16string_view WithoutHivePrefix(std::u16string_view key) {
    for (std::u16string_view prefix : {u"HKEY_LOCAL_MACHINE\\", u"HKLM\\"}) {
        if (key.size() >= prefix.size() && EqualsIgnoreCase(key.substr(0, prefix.size()), prefix))
            return key.substr(prefix.size());
    }
    while (!key.empty() && key.front() == u'\\') key.remove_prefix(1);
    while (!key.empty() && key.back() == u'\\') key.remove_suffix(1);
    return key;
}

std::u16string ToUtf16Lossless(std::string_view text) {
    auto converted = Utf8ToUtf16(text);
    return converted ? *converted : std::u16string();
}

}  // namespace

std::string RegistryStorePath() {
    const char* path = std::getenv("NIMBREL_REGISTRY");
    return (path != nullptr && *path != '\0') ? path : kDefaultStorePath;
}

std::optional<RegistryKey> RegistryKey::Open(std::u16string_view subKey) {
    errno = 0;
    std::ifstream stored(RegistryStorePath());
    std::istringstream missing;
    if (!stored) {
        if (errno == ENOENT || errno == ENOTDIR) {
            missing.str(kMissingStore);
        } else {
            if (errno == 0) errno = EIO;
            return std::nullopt;
        }
    }
    std::istream& file = stored ? static_cast<std::istream&>(stored) : missing;
    const std::u16string_view wanted = WithoutHivePrefix(subKey);
    std::optional<RegistryKey> key;
    bool inKey = false;
    std::string line;
    while (std::getline(file, line)) {
        const std::string_view text = TrimBlanks(line);
        if (text.empty() || text.front() == '#' || text.front() == ';') continue;
        if (text.front() == '[') {
            if (key) break;  // the wanted key's section has ended
            const auto close = text.rfind(']');
            const std::u16string name = ToUtf16Lossless(text.substr(1, close == 0 ? 0 : close - 1));
            inKey = close != std::string_view::npos && EqualsIgnoreCase(WithoutHivePrefix(name), wanted);
            if (inKey) {
                key.emplace(RegistryKey());
                key->path_ = std::u16string(wanted);
            }
            continue;
        }
        if (!inKey) continue;
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        Value value{ToUtf16Lossless(TrimBlanks(text.substr(0, equals))), kRegistryString, {}, 0};
        std::string_view data = TrimBlanks(text.substr(equals + 1));
        if (data.starts_with("dword:")) {
            value.type = kRegistryDword;
            value.dword =
                static_cast<uint32_t>(std::strtoul(std::string(data.substr(6)).c_str(), nullptr, 0));
        } else {
            if (data.size() >= 2 && data.front() == '"' && data.back() == '"')
                data = data.substr(1, data.size() - 2);
            value.text = ToUtf16Lossless(data);
        }
        key->values_.push_back(std::move(value));
    }
    if (!key) errno = ENOENT;
    return key;
}

int RegistryKey::QueryValue(std::u16string_view name, uint32_t* type, void* data, uint32_t* size) const {
    const auto found =
        std::ranges::find_if(values_, [&](const Value& v) { return EqualsIgnoreCase(v.name, name); });
    if (found == values_.end()) return errno = ENOENT;
    if (size == nullptr) return errno = EINVAL;
    const uint32_t bytes = found->type == kRegistryDword
                               ? sizeof(uint32_t)
                               : static_cast<uint32_t>((found->text.size() + 1) * sizeof(char16_t));
    if (type != nullptr) *type = found->type;
    if (data == nullptr) {
        *size = bytes;
        return 0;
    }
    if (*size < bytes) {
        *size = bytes;
        return errno = ERANGE;
    }
    if (found->type == kRegistryDword) {
        std::memcpy(data, &found->dword, sizeof(uint32_t));
    } else {
        std::memcpy(data, found->text.c_str(), bytes);
    }
    *size = bytes;
    return 0;
}

namespace {

constexpr std::u16string_view kCurrentVersionKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::optional<uint32_t> DwordValue(const RegistryKey& key, std::u16string_view name) {
    uint32_t type = 0, value = 0, size = sizeof value;
    if (key.QueryValue(name, &type, &value, &size) != 0 || type != kRegistryDword) return std::nullopt;
    return value;
}

std::optional<std::u16string> StringValue(const RegistryKey& key, std::u16string_view name) {
    uint32_t type = 0, size = 0;
    if (key.QueryValue(name, &type, nullptr, &size) != 0 || type != kRegistryString) return std::nullopt;
    std::u16string text(size / sizeof(char16_t), u'\0');
    if (key.QueryValue(name, &type, text.data(), &size) != 0) return std::nullopt;
    text.resize(Utf16Length(text.c_str(), text.size()));
    return text;
}

// The key, or none when the store or the key is absent; false when the store can't be read.
bool OpenCurrentVersion(std::optional<RegistryKey>& key) {
    key = RegistryKey::Open(kCurrentVersionKey);
    if (key) return true;
    return errno == ENOENT;
}

}  // namespace

bool ReadNtVersion(uint32_t& major, uint32_t& minor) {
    major = 10;
    minor = 0;
    std::optional<RegistryKey> key;
    if (!OpenCurrentVersion(key)) return false;
    if (!key) return true;
    if (const auto m = DwordValue(*key, u"CurrentMajorVersionNumber")) {
        major = *m;
        minor = DwordValue(*key, u"CurrentMinorVersionNumber").value_or(0);
    } else if (const auto text = StringValue(*key, u"CurrentVersion")) {
        const auto utf8 = Utf16ToUtf8(*text).value_or("");
        char* end = nullptr;
        major = static_cast<uint32_t>(std::strtoul(utf8.c_str(), &end, 10));
        minor = (*end == '.') ? static_cast<uint32_t>(std::strtoul(end + 1, nullptr, 10)) : 0;
    }
    return true;
}

std::optional<std::u16string> SystemDirectory() {
    std::optional<RegistryKey> key;
    if (!OpenCurrentVersion(key)) return std::nullopt;
    std::u16string root = u"C:\\Windows";
    if (key) {
        if (auto configured = StringValue(*key, u"SystemRoot"); configured && !configured->empty())
            root = std::move(*configured);
    }
    return root + u"\\System32";
}

}  // namespace platform
