/*
 * Turns POSIX locale names into BCP-47 tags. The modifier is split off first, then the codeset,
 * then language and region, with a known script modifier placed as a subtag between them.
 * UserLocaleName feeds it the first non-empty locale variable.
 */
#include <cstdlib>

#include "platform/LocaleName.h"

namespace platform {
namespace {

// glibc writes the script of a locale as a modifier ("sr_RS@latin"); BCP-47 writes it as a subtag.
std::string_view ScriptForModifier(std::string_view modifier) {
    struct Entry {
        std::string_view modifier, script;
    };
    static constexpr Entry kScripts[] = {
        {"latin", "Latn"},  {"cyrillic", "Cyrl"}, {"devanagari", "Deva"},
        {"arabic", "Arab"}, {"hebrew", "Hebr"},
    };
    for (const auto& e : kScripts)
        if (e.modifier == modifier) return e.script;
    return {};
}

bool IsAsciiAlpha(std::string_view s) {
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return !s.empty();
}

}  // namespace

std::optional<std::string> LocaleNameFromPosix(std::string_view name) {
    std::string_view modifier;
    if (const auto at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    // The codeset names no language, so it is dropped: "de_DE.UTF-8@euro" becomes "de_DE".
    if (const auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);

    std::string_view language = name, region;
    if (const auto sep = name.find_first_of("_-"); sep != std::string_view::npos) {
        language = name.substr(0, sep);
        region = name.substr(sep + 1);
    }
    // Rejects C and POSIX, and anything empty or non-alphabetic; "C.UTF-8" is already cut to "C"
    // here.
    if (language == "C" || language == "POSIX" || !IsAsciiAlpha(language)) return std::nullopt;

    std::string result(language);
    // An unknown modifier such as "euro" is dropped; "sr_RS@latin" gives "sr-Latn-RS".
    if (const auto script = ScriptForModifier(modifier); !script.empty()) {
        result += '-';
        result += script;
    }
    if (!region.empty()) {
        result += '-';
        result += region;
    }
    return result;
}

std::optional<std::string> UserLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // Only the first set variable counts: an LC_ALL of "C" yields none even when LANG names a
        // language.
        if (value != nullptr && *value != '\0') return LocaleNameFromPosix(value);
    }
    return std::nullopt;
}

}  // namespace platform
