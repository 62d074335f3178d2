// Sectioned settings files.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// A sectioned settings file ("[Section]" lines, "Key=Value" lines, ";" or "#" comments).
// Section and key names compare without regard to ASCII case; values are trimmed.
//
// Copies the value, or the default when the file, section or key is missing, into `out`
// (at most out.size() - 1 characters and a terminator) and returns the count of characters copied.
size_t ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view defaultValue, std::span<char> out);
// The value read as a decimal integer (leading digits after an optional sign), or the default
// when the key is missing. A value without leading digits reads as 0.
int ReadProfileInt(const std::string& path, std::string_view section, std::string_view key, int defaultValue);

}  // namespace platform
