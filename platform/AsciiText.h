// ASCII text helpers.
#pragma once

#include <string_view>

namespace platform {

// Compares without regard to the case of ASCII letters; nothing else is normalised.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
// The text without leading and trailing blanks, tabs and line ends.
std::string_view TrimBlanks(std::string_view text);

}  // namespace platform
