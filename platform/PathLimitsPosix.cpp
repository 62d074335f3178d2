#include <climits>
#include <cstddef>

#include "platform/PathLimits.h"

namespace platform {

size_t LongestPathUnits() {
    // PATH_MAX counts bytes with the terminator, and no UTF-16 unit is shorter than a byte in UTF-8.
    return PATH_MAX;
}

}  // namespace platform
