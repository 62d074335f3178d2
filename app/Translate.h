// The one catalogue lookup every user-visible English text goes through.
#pragma once

#include <libintl.h>

// The translation of an English text in the bound catalogue, or the text itself.
inline const char* Translate(const char* english) {
    return gettext(english);
}

// The text domain of the program's catalogues.
inline constexpr char kTextDomain[] = "Nimbrel";
// The product name; it is looked up like every other text.
inline constexpr char kProductName[] = "Nimbrel";
