// The user's locale name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The user's default locale name in BCP-47 form (language, optional script, region, joined by "-").
// POSIX: from the first non-empty of LC_ALL, LC_MESSAGES and LANG; none for "C", "POSIX" or
// nothing. Windows: GetUserDefaultLocaleName.
std::optional<std::string> UserLocaleName();
// The same conversion for one POSIX locale name ("sr_RS@latin" -> "sr-Latn-RS"). POSIX systems
// only: Windows names its locales in BCP-47 form itself.
std::optional<std::string> LocaleNameFromPosix(std::string_view posixName);

}  // namespace platform
