// The folder of the user's settings files.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The folder for the user's settings files: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config. Nothing when neither is known.
std::optional<std::string> UserConfigDirectory();

}  // namespace platform
