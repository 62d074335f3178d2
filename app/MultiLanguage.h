// The interface language: chosen from the settings file, else from the installer's record, as a
// Windows locale identifier that selects the message catalogue. UI thread, at start-up.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ResultCode.h"

// One language section of the settings file.
struct LanguageInfo {
    int32_t Code = 0;          // Windows locale identifier, e.g. 1031
    char16_t Locale[64] = {};  // locale text compared with the chosen language, e.g. "de_DE"
    char16_t Name[64] = {};    // display name of the language, in that language
};

// English (United States): the language of every fallback.
inline constexpr int32_t kDefaultLocaleId = 1033;

// Empties `list` and appends the sections "Language0".."Language<LanguageCount-1>" of the settings
// file that have a Code and non-empty Locale and Name; English alone when LanguageCount is 0.
nRet LoadLanguageList(std::vector<LanguageInfo>& list);
// The chosen language's identifier; never fails (1033 after any failure, which is only traced).
nRet GetCurrentLanguage(int32_t& localeId);
// The installer's record of the language (a locale text) into `buffer` of 64 units.
nRet GetInstalledLanguage(char16_t* buffer);
// Makes the low 16 bits of `localeId` the interface language of the process; returns 0.
nRet SetThreadLocale(uint32_t localeId);
// Applies the interface language again after the toolkit reset the locale from the environment,
// and makes gettext forget the translations it cached in the meantime.
void ReapplyInterfaceLanguage();
