#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/UserConfigDirectory.h"

namespace platform {

std::optional<std::string> UserConfigDirectory() {
    // A relative XDG_CONFIG_HOME is invalid and must be ignored, as the base-directory rules say.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return std::string(config);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* entry = getpwuid(getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return std::nullopt;
    return std::string(home) + "/.config";
}

}  // namespace platform
