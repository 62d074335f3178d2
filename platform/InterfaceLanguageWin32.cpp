// The interface language (Windows): the user-interface thread's locale, set with SetThreadLocale
// for Windows itself, and the catalogue that libintl should use.
//
// libintl takes the message locale from LC_ALL, LC_MESSAGES and LANG, in that order, before it
// asks the thread's locale, and then lets LANGUAGE name the catalogues. The environment of a user
// may set any of them, so the choice clears LC_ALL and LANG and names the catalogue in both
// LC_MESSAGES and LANGUAGE. This has to happen before setlocale and bindtextdomain run, as
// libintl reads them there.
#include <windows.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/InterfaceLanguage.h"

namespace platform {
namespace {

constexpr uint32_t kEnglishUnitedStates = 1033;

// The last choice, which ReapplyThreadLocale applies again; 0 before any.
uint32_t g_chosen = 0;

void PutEnvironment(const std::string& name, const std::string& value) {
    // The C library copies the text; "NAME=" removes the variable.
    _putenv((name + "=" + value).c_str());
}

void Apply(uint32_t localeId) {
    const std::string catalogue = CatalogueNameForLocaleId(localeId).value_or("en_US");
    PutEnvironment("LC_ALL", "");
    PutEnvironment("LANG", "");
    PutEnvironment("LC_MESSAGES", catalogue);
    PutEnvironment("LANGUAGE", catalogue);
    ::SetThreadLocale(MAKELCID(static_cast<LANGID>(localeId), SORT_DEFAULT));
    std::setlocale(LC_ALL, "");       // the user's own conventions for the C library
    std::setlocale(LC_NUMERIC, "C");  // numbers in files and URLs keep a decimal point
}

}  // namespace

void SetThreadLocale(uint32_t localeId) {
    const uint32_t id = localeId & 0xFFFF;
    g_chosen = CatalogueNameForLocaleId(id) ? id : kEnglishUnitedStates;
    Apply(g_chosen);
}

uint32_t GetThreadLocale() {
    return ::GetThreadLocale() & 0xFFFF;
}

void ReapplyThreadLocale() {
    Apply(g_chosen != 0 ? g_chosen : GetThreadLocale());
}

}  // namespace platform
