// Program settings: the [Settings] section of Nimbrel.ini beside the executable, each key
// overridable by an environment variable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The environment variable when set and non-empty, else the settings file's value, else the default.
std::string ReadSetting(std::string_view key, const char* environmentVariable, std::string_view defaultValue);

// An extra CA certificate file that TLS connections trust besides the system's store
// ("CAFile" / NIMBREL_CA_FILE); none when not configured.
std::optional<std::string> ExtraCaFile();
