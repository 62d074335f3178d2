// Reader for the program's sectioned settings file, with the semantics the program relies on:
// a missing file, section or key yields the caller's default; values are bounded copies.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/AsciiText.h"
#include "platform/ProfileFile.h"

namespace platform {
namespace {

// The value of section/key, or nullopt when the file, the section or the key is missing.
std::optional<std::string> FindValue(const std::string& path, std::string_view section,
                                     std::string_view key) {
    // The path is UTF-8 on every system: Windows would read a plain char path in its ANSI code page.
    std::ifstream file(std::filesystem::path(std::u8string(path.begin(), path.end())));
    if (!file) return std::nullopt;
    bool inSection = false;
    std::string line;
    while (std::getline(file, line)) {
        const std::string_view text = TrimBlanks(line);
        if (text.empty() || text.front() == ';' || text.front() == '#') continue;
        if (text.front() == '[') {
            const auto close = text.find(']');
            inSection = close != std::string_view::npos &&
                        EqualsIgnoreAsciiCase(TrimBlanks(text.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection) continue;
        const auto equals = text.find('=');
        if (equals == std::string_view::npos ||
            !EqualsIgnoreAsciiCase(TrimBlanks(text.substr(0, equals)), key))
            continue;
        std::string_view value = TrimBlanks(text.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

}  // namespace

size_t ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view defaultValue, std::span<char> out) {
    if (out.empty()) return 0;
    const auto found = FindValue(path, section, key);
    const std::string_view value = found ? std::string_view(*found) : defaultValue;
    const size_t n = std::min(value.size(), out.size() - 1);
    std::copy_n(value.begin(), n, out.begin());
    out[n] = '\0';
    return n;
}

int ReadProfileInt(const std::string& path, std::string_view section, std::string_view key,
                   int defaultValue) {
    const auto found = FindValue(path, section, key);
    if (!found) return defaultValue;
    return static_cast<int>(std::strtol(found->c_str(), nullptr, 10));
}

}  // namespace platform
