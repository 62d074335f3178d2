/*
 * Case-blind comparison and blank trimming over string views, with no locale: only 'A' to 'Z'
 * fold.
 */
#include <algorithm>

#include "platform/AsciiText.h"

namespace platform {

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    // For " ab ", first is 1 and last 2, giving "ab".
    return text.substr(first, last - first + 1);
}

}  // namespace platform
