// Where the running program lies.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Full path of the running executable (from /proc/self/exe), UTF-8.
std::optional<std::string> ExecutablePath();

}  // namespace platform
