// The interface language: a Windows locale identifier mapped to the catalogue gettext should use.
//
// gettext picks a catalogue from LANGUAGE, which wins over LC_ALL, LC_MESSAGES and LANG, but only
// while the C library's message locale is not "C" or "POSIX" (the only locales of a fresh machine,
// and what LANG=C, LC_ALL=POSIX or an ungenerated locale leave). So the choice is: a real locale
// from the environment when there is one, else C.UTF-8, and LANGUAGE naming the catalogue.
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/InterfaceLanguage.h"

namespace platform {
namespace {

constexpr uint32_t kEnglishUnitedStates = 1033;

struct LocaleEntry {
    uint16_t id;
    const char* catalogue;
};

// The languages the program ships catalogues for, and close relatives that fall back to them.
constexpr LocaleEntry kLocales[] = {
    {1033, "en_US"}, {2057, "en_GB"},                   // English
    {1031, "de_DE"}, {3079, "de_AT"}, {2055, "de_CH"},  // German
    {1036, "fr_FR"}, {3084, "fr_CA"}, {2060, "fr_BE"},  // French
    {3082, "es_ES"}, {1034, "es_ES"}, {2058, "es_MX"},  // Spanish (modern and traditional sort)
    {1040, "it_IT"},                                    // Italian
    {1041, "ja_JP"},                                    // Japanese
    {2052, "zh_CN"}, {4100, "zh_SG"},                   // Chinese (Simplified)
    {1046, "pt_BR"}, {2070, "pt_PT"},                   // Portuguese
    {1049, "ru_RU"},                                    // Russian
};

uint32_t current = kEnglishUnitedStates;

bool IsPlainLocale(const char* name) {
    return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

void Apply(uint32_t localeId) {
    // The environment's locale when it exists (for number and character handling as the user set
    // them); otherwise a UTF-8 one, under which gettext honours LANGUAGE.
    std::setlocale(LC_ALL, "");
    if (IsPlainLocale(std::setlocale(LC_MESSAGES, nullptr))) std::setlocale(LC_ALL, "C.UTF-8");
    std::setlocale(LC_NUMERIC, "C");  // numbers in files and URLs keep a decimal point
    const auto catalogue = CatalogueNameForLocaleId(localeId);
    setenv("LANGUAGE", catalogue ? catalogue->c_str() : "en_US", 1);
}

}  // namespace

std::optional<std::string> CatalogueNameForLocaleId(uint32_t localeId) {
    const auto id = static_cast<uint16_t>(localeId & 0xFFFF);
    for (const auto& entry : kLocales)
        if (entry.id == id) return std::string(entry.catalogue);
    return std::nullopt;
}

void SetThreadLocale(uint32_t localeId) {
    const uint32_t id = localeId & 0xFFFF;
    current = CatalogueNameForLocaleId(id) ? id : kEnglishUnitedStates;
    Apply(current);
}

uint32_t GetThreadLocale() {
    return current;
}

void ReapplyThreadLocale() {
    Apply(current);
}

}  // namespace platform
