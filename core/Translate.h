// The one catalogue lookup every user-visible English text goes through, and the thin wrappers
// over gettext's catalogue binding. Only Translate.cpp includes <libintl.h>: on Windows it also
// redefines printf and its relatives as macros, which must not reach every user of this header.
#pragma once

// Marks a text for the catalogue where it is stored, for a lookup later (a table row, a text the
// toolkit looks up itself); the text is unchanged.
#define N_(text) text

// The translation of an English text in the bound catalogue, or the text itself.
const char* Translate(const char* english);

// Each passes its arguments straight to gettext's function of the same name.
const char* TextDomain(const char* domain);
const char* BindTextDomain(const char* domain, const char* directory);
const char* BindTextDomainCodeset(const char* domain, const char* codeset);

// The text domain of the program's catalogues.
inline constexpr char kTextDomain[] = "Nimbrel";
// The product name; it is looked up like every other text.
inline constexpr char kProductName[] = "Nimbrel";
// The codeset every translation comes out in, whatever the locale's own.
inline constexpr char kTextCodeset[] = "UTF-8";
