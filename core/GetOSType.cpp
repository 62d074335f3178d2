/*
 * Tells ordinary Windows from Windows PE by the NT version. Version 5 or lower always counts as
 * ordinary Windows. Anything above 6.0 is decided by the registry's InstallationType value, which
 * must start with "windowspe" in any case. Exactly 6.0 is decided by the drive of the system
 * directory, X meaning Windows PE. Errors from the version or registry query are passed up, and
 * the type is left unset.
 */
#include "core/GetOSType.h"

#include "core/RegMisc.h"
#include "core/TraceSite.h"
#include "include/WinVersion.h"
#include "platform/RegistryStore.h"

namespace {

constexpr TraceSite kTrace{".\\GetOSType"};

char16_t AsciiLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool StartsWithWindowsPE(const char16_t* value) {
    constexpr std::u16string_view kPrefix = u"windowspe";
    for (size_t i = 0; i < kPrefix.size(); ++i)
        if (AsciiLower(value[i]) != kPrefix[i]) return false;  // stops at the terminator too
    return true;
}

}  // namespace

nRet GetOSType(uint32_t& type) {
    uint32_t major = 0, minor = 0;
    if (const nRet r = GetNtVersion(major, minor); !IsSuccess(r)) return kTrace.Up(r);

    if (major <= 5) {
        type = kOsWindows;
        return 0;
    }
    if (major > 6 || minor != 0) {
        // The buffer is zero-filled, and its size is passed in bytes, as the registry query takes
        // it.
        char16_t value[130] = {};  // 260 bytes
        uint32_t valueType = 0, size = sizeof value;
        if (const nRet r = QueryRegistryValue(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                              u"InstallationType", &valueType, value, &size);
            !IsSuccess(r))
            return kTrace.Up(r);
        type = StartsWithWindowsPE(value) ? kOsWindowsPE : kOsWindows;
        return 0;
    }
    const auto systemDirectory = platform::SystemDirectory();
    if (!systemDirectory) return kTrace.Fail(kMsgSystemApi);
    // An empty system directory gives '\0', which counts as ordinary Windows.
    const char16_t drive = systemDirectory->empty() ? u'\0' : systemDirectory->front();
    type = (drive == u'x' || drive == u'X') ? kOsWindowsPE : kOsWindows;
    return 0;
}
