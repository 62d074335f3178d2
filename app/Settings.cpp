/*
 * Resolves one setting in order: a non-empty environment variable, then the key in the settings
 * file's [Settings] section, then the default. The default also comes back when the file's path is
 * unknown.
 */
#include "app/Settings.h"

#include <cstdlib>
#include <vector>

#include "app/FilePublic.h"
#include "platform/Platform.h"

std::string ReadSetting(std::string_view key, const char* environmentVariable,
                        std::string_view defaultValue) {
    if (environmentVariable != nullptr) {
        if (const char* value = std::getenv(environmentVariable); value != nullptr && *value != '\0')
            return value;
    }
    std::string settings;
    if (!IsSuccess(GetSettingsFilePath(settings))) return std::string(defaultValue);
    std::vector<char> value(4096);
    const size_t n = platform::ReadProfileString(settings, "Settings", key, defaultValue, value);
    return std::string(value.data(), n);
}

std::optional<std::string> ExtraCaFile() {
    std::string file = ReadSetting("CAFile", "NIMBREL_CA_FILE", "");
    // An empty value from any source counts as not configured.
    if (file.empty()) return std::nullopt;
    return file;
}
