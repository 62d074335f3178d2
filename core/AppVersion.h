#pragma once

#include <cstdint>

#include "core/ResultCode.h"

// The program version from the settings file ("Version" in "Settings", default 1.0.0.0):
// major, minor, revision and kind.
nRet GetAppVersion(int32_t& major, int32_t& minor, int32_t& revision, int32_t& kind);
