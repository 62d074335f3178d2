// New GUIDs.
#pragma once

#include <cstdint>

namespace platform {

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};
// A new random (version 4) GUID: POSIX, from the kernel's random source; Windows, CoCreateGuid.
// False, with the last system error set, when none could be made.
bool NewGuid(Guid& guid);

}  // namespace platform
