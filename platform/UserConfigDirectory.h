// The folder of the user's settings files.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The folder for the user's settings files, UTF-8. POSIX: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config. Windows: the roaming application data folder (FOLDERID_RoamingAppData,
// else %APPDATA%). Nothing when none is known.
std::optional<std::string> UserConfigDirectory();

}  // namespace platform
