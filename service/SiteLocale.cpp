/*
 * Maps a caller's locale name to one of the site's locale path codes by a whole-string, ASCII
 * case-insensitive match against a fixed table, with "en-us" as the fallback.
 */
#include "service/SiteLocale.h"

#include <algorithm>

#include "platform/AsciiText.h"

namespace nimbrel {

const std::array<std::string_view, 96> kSiteLocales = {
    "fr-dz", "es-ar", "en-au", "nl-be", "fr-be",      "es-bo",   "bs-ba",      "pt-br", "en-ca", "fr-ca",
    "cs-cz", "es-cl", "es-co", "es-cr", "sr-latn-me", "en-cy",   "da-dk",      "de-de", "es-ec", "et-ee",
    "en-eg", "es-sv", "es-es", "fr-fr", "es-gt",      "en-gulf", "es-hn",      "en-hk", "hr-hr", "en-in",
    "id-id", "en-ie", "is-is", "it-it", "en-jo",      "lv-lv",   "en-lb",      "lt-lt", "hu-hu", "en-my",
    "en-mt", "es-mx", "fr-ma", "nl-nl", "en-nz",      "es-ni",   "en-ng",      "nb-no", "de-at", "en-pk",
    "es-pa", "es-py", "es-pe", "en-ph", "pl-pl",      "pt-pt",   "es-pr",      "es-do", "ro-md", "ro-ro",
    "en-sa", "de-ch", "en-sg", "sl-si", "sk-sk",      "en-za",   "sr-latn-rs", "en-lk", "fr-ch", "fi-fi",
    "sv-se", "fr-tn", "tr-tr", "en-gb", "en-us",      "es-uy",   "es-ve",      "vi-vn", "el-gr", "ru-by",
    "bg-bg", "ru-kz", "ru-ru", "uk-ua", "he-il",      "ar-iq",   "ar-sa",      "ar-ly", "ar-eg", "ar-gulf",
    "th-th", "ko-kr", "zh-cn", "zh-tw", "ja-jp",      "zh-hk",
};

std::string SiteLocaleFor(std::optional<std::string_view> localeName) {
    // A missing name, or one of kSiteLocaleCapacity characters or more, is never compared and
    // falls straight through to the fallback.
    if (localeName && localeName->size() < kSiteLocaleCapacity) {
        // The first equal entry wins and is returned in the table's own lowercase spelling, so
        // "EN-US" gives "en-us".
        for (const std::string_view code : kSiteLocales)
            if (platform::EqualsIgnoreAsciiCase(*localeName, code)) return std::string(code);
    }
    return std::string(kFallbackSiteLocale);
}

}  // namespace nimbrel
