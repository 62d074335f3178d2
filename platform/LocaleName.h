// The user's locale name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The user's default locale name in BCP-47 form (language, optional script, region, joined by "-"),
// from the first non-empty of LC_ALL, LC_MESSAGES and LANG. None for "C", "POSIX" or nothing.
std::optional<std::string> UserLocaleName();
// The same conversion for one POSIX locale name ("sr_RS@latin" -> "sr-Latn-RS").
std::optional<std::string> LocaleNameFromPosix(std::string_view posixName);

}  // namespace platform
