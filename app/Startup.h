// The start-up steps that choose where the catalogues are and which one speaks: shared by main and
// the tests that check the choice under every environment. UI thread, at start-up.
#pragma once

#include <cstdint>
#include <string>

#include "core/ResultCode.h"

// Room for the catalogue directory in UTF-8, with its terminator.
inline constexpr size_t kCatalogueDirectoryBytes = 260;

// "res" in the parent of the executable's directory (bin/ beside res/, in the build tree as when
// installed), as UTF-8. A directory with no parent left to cut (the root) keeps it below the root.
// Message index 14 when it does not fit kCatalogueDirectoryBytes.
nRet GetCatalogueDirectory(const char16_t* moduleDirectory, std::string& directory);

// Chooses the interface language, makes it the thread locale and binds the text domain to
// `catalogueDirectory` with UTF-8 output. Returns the chosen locale identifier.
int32_t SelectInterfaceLanguage(const std::string& catalogueDirectory);
