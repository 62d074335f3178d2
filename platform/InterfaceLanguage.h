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
// the environment's locale variables say: the stand-in for the user-interface thread's locale,
// process-wide here. An identifier without a catalogue name counts as English (1033). UI thread,
// before any other thread exists.
void SetThreadLocale(uint32_t localeId);
// The identifier last set (1033 before any).
uint32_t GetThreadLocale();
// Applies the last choice again: the toolkit's initialisation resets the C library's locale from
// the environment, after which gettext may ignore the choice. The caller then re-selects its text
// domain so that gettext forgets what it has cached.
void ReapplyThreadLocale();

}  // namespace platform
