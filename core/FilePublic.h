// Where the program lives: its directory and the settings file beside it.
#pragma once

#include <cstdint>
#include <string>

#include "core/ResultCode.h"

// The executable's directory, without a trailing separator, as UTF-16 into `buffer`.
nRet GetModuleDirectory(char16_t* buffer, uint32_t capacity);
// The executable's directory as UTF-8.
nRet GetModuleDirectory(std::string& directory);
// The settings file "Nimbrel.ini" beside the executable.
nRet GetSettingsFilePath(std::string& path);

// Room for a path, in UTF-16 units with the terminator.
inline constexpr uint32_t kMaxPath = 260;
