#pragma once

#include <cstdint>

#include "core/ResultCode.h"

// The program version from the settings file ("Version" in "Settings", by default the version
// this build was configured as): major, minor, revision and kind (0 Alpha, 1 Beta, 2 Release).
nRet GetAppVersion(int32_t& major, int32_t& minor, int32_t& revision, int32_t& kind);

// The version this build was configured as, "major.minor.revision.kind" (the shipped Nimbrel.ini
// carries the same).
const char* ConfiguredAppVersion();

// The day of the sources this program was built from, as C's __DATE__ writes a day ("Apr 18 2024",
// "Apr  8 2024"): the last commit's date, so that a rebuild of the same sources shows the same day.
const char* BuildDate();
