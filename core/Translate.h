// The one catalogue lookup every user-visible English text goes through, and the thin wrappers
// over gettext's catalogue binding.
#pragma once

#include <libintl.h>

// Marks a text for the catalogue where it is stored, for a lookup later (a table row, a text the
// toolkit looks up itself); the text is unchanged.
#define N_(text) text

// The translation of an English text in the bound catalogue, or the text itself.
inline const char* Translate(const char* english) {
    return gettext(english);
}

// Each passes its arguments straight to gettext's function of the same name.
inline const char* TextDomain(const char* domain) {
    return textdomain(domain);
}
inline const char* BindTextDomain(const char* domain, const char* directory) {
    return bindtextdomain(domain, directory);
}
inline const char* BindTextDomainCodeset(const char* domain, const char* codeset) {
    return bind_textdomain_codeset(domain, codeset);
}

// The text domain of the program's catalogues.
inline constexpr char kTextDomain[] = "Nimbrel";
// The product name; it is looked up like every other text.
inline constexpr char kProductName[] = "Nimbrel";
// The codeset every translation comes out in, whatever the locale's own.
inline constexpr char kTextCodeset[] = "UTF-8";
