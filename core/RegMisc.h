#pragma once

#include <cstdint>

#include "core/ResultCode.h"

// Reads a value under the machine-wide hive. With `data` null only the size (bytes) is reported.
// A missing key gives message index 21, a missing value index 19.
nRet QueryRegistryValue(const char16_t* subKey, const char16_t* valueName, uint32_t* type, void* data,
                        uint32_t* size);
