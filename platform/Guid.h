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
// A new random (version 4) GUID from the kernel's random source.
bool NewGuid(Guid& guid);

}  // namespace platform
