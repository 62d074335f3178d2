// The language of the user interface's catalogues.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The catalogue name (the folder below the catalogue directory, "de_DE") of a Windows locale
// identifier; only the low 16 bits count. None for an identifier without a catalogue name here.
std::optional<std::string> CatalogueNameForLocaleId(uint32_t localeId);
// Makes the language of `localeId` (low 16 bits) the one gettext chooses catalogues for, whatever
// the environment's locale variables say. An identifier without a catalogue name counts as
// English (1033). Windows: the user-interface thread's locale (SetThreadLocale), and the
// environment libintl reads (LC_ALL and LANG cleared, LC_MESSAGES and LANGUAGE naming the
// catalogue). POSIX systems: a process-wide stand-in for the thread's locale, and LANGUAGE under a
// locale in which gettext honours it. UI thread, before any other thread exists.
void SetThreadLocale(uint32_t localeId);
// The identifier of the thread's locale (low 16 bits): the one last set; before any, 1033 on POSIX
// systems and the thread's own (the user's default) on Windows.
uint32_t GetThreadLocale();
// Applies the last choice again: the toolkit's initialisation resets the C library's locale from
// the environment, after which gettext may ignore the choice. The caller then re-selects its text
// domain so that gettext forgets what it has cached.
void ReapplyThreadLocale();

}  // namespace platform
