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
