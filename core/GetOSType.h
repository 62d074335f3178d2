#pragma once

#include <cstdint>

#include "core/ResultCode.h"

enum : uint32_t { kOsWindows = 1, kOsWindowsPE = 2 };

// Whether the system is an ordinary Windows (1) or Windows PE (2).
nRet GetOSType(uint32_t& type);
