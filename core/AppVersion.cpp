/*
 * Reads the program version from the settings file and parses it as four dot-separated integers.
 * If the file has no "Version" entry in "Settings", the build's own version string is used. The
 * other two functions return constants fixed when the program was built.
 */
#include "core/AppVersion.h"

#include <cstdio>
#include <string>

#include "core/BuildVersion.h"
#include "core/FilePublic.h"
#include "core/TraceSite.h"
#include "platform/ProfileFile.h"

namespace {
constexpr TraceSite kTrace{".\\AppVersion"};
}

nRet GetAppVersion(int32_t& major, int32_t& minor, int32_t& revision, int32_t& kind) {
    std::string settings;
    if (const nRet r = GetSettingsFilePath(settings); !IsSuccess(r)) return kTrace.Up(r);
    char version[20] = {};
    // A zero return from the profile read is treated as a system failure.
    if (platform::ReadProfileString(settings, "Settings", "Version", buildversion::kVersion, version) == 0)
        return kTrace.Fail(kMsgSystemApi);
    int fields[4] = {};
    // Fewer than four numbers, such as "1.2.3", fail with kMsgInvalidString and leave all four
    // outputs untouched.
    if (std::sscanf(version, "%d.%d.%d.%d", &fields[0], &fields[1], &fields[2], &fields[3]) < 4)
        return kTrace.Fail(kMsgInvalidString);
    major = fields[0];
    minor = fields[1];
    revision = fields[2];
    kind = fields[3];
    return 0;
}

const char* ConfiguredAppVersion() {
    return buildversion::kVersion;
}

const char* BuildDate() {
    return buildversion::kDate;
}
