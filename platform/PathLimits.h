// How long a path the system opens.
#pragma once

#include <cstddef>

namespace platform {

// The longest path the system accepts, in UTF-16 units with the terminator. Every unit of a path
// takes at least one byte of the system's own encoding, so a path this long or longer can never
// be opened; a shorter one may still be refused by the system itself (ENAMETOOLONG). POSIX:
// PATH_MAX. Windows: MAX_PATH (260), or 32,767 when long paths are enabled for the process.
size_t LongestPathUnits();

}  // namespace platform
