// Where the running program lies.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Full path of the running executable, UTF-8 (POSIX: from /proc/self/exe; Windows: the process
// image's module file name, "C:\...\nimbrel.exe").
std::optional<std::string> ExecutablePath();
// The executable's directory, without a trailing separator.
std::optional<std::string> ExecutableDirectory();
// The separator this system's paths are written with: '/' on POSIX systems, '\\' on Windows.
extern const char kPathSeparator;

}  // namespace platform
