// The desktop session on Windows: the window station and desktop of the calling thread
// ("WinSta0\Default"). A process's windows go there and FindWindowW looks only there; the named
// objects of "Local\" already belong to the logon session.
#include <windows.h>

#include <vector>

#include "platform/DesktopSession.h"
#include "platform/TextConversion.h"

namespace platform {
namespace {

// The name of a window station or desktop; empty when the system does not say.
std::string ObjectName(HANDLE object) {
    DWORD needed = 0;
    GetUserObjectInformationW(object, UOI_NAME, nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<wchar_t> name(needed / sizeof(wchar_t) + 1, L'\0');
    if (!GetUserObjectInformationW(object, UOI_NAME, name.data(),
                                   static_cast<DWORD>(name.size() * sizeof(wchar_t)), &needed))
        return {};
    return WideToUtf8(name.data()).value_or("");
}

}  // namespace

std::string WindowDisplay(std::span<char* const> /*args: Windows programs take no display argument*/) {
    // Neither handle is to be closed: the system lends them to the process and the thread.
    const std::string station = ObjectName(GetProcessWindowStation());
    const std::string desktop = ObjectName(GetThreadDesktop(GetCurrentThreadId()));
    if (station.empty() || desktop.empty()) return {};
    return station + "\\" + desktop;
}

std::string DesktopSessionName(std::string_view display) {
    return std::string(display);
}

}  // namespace platform
