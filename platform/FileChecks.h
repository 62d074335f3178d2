// Whether a file can be created or read, asked of the system before the work that would need it
// starts. Each answers 0, or the system error the open would most likely fail with.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A new file at `path` (UTF-8): its folder exists, is a folder and can be written; `path` itself
// is not a folder, and its name is one the file system takes.
uint32_t NewFileError(const std::string& path);

// An existing file at `path` (UTF-8) that is not a folder and can be read.
uint32_t ReadableFileError(const std::string& path);

}  // namespace platform
