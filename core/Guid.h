#pragma once

#include <cstdint>

#include "core/ResultCode.h"
#include "platform/Guid.h"

// Room for a GUID's text form "{8-4-4-4-12}" with its terminator.
inline constexpr uint32_t kGuidTextCapacity = 39;

// A new GUID; with a buffer also its upper-case text form.
nRet CreateGuid(platform::Guid* guid, char16_t* buffer = nullptr, uint32_t capacity = 0);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper or lower case.
nRet FormatGuid(const platform::Guid& guid, char16_t* buffer, uint32_t capacity, bool upperCase);
