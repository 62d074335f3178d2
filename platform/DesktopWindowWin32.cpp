// Bringing a window of the desktop forward (Windows: found by its title among the top-level
// windows, shown in its normal state, raised and activated).
#include <windows.h>

#include "platform/DesktopWindow.h"
#include "platform/TextConversion.h"

namespace platform {

bool ShowWindowByTitle(std::string_view title, std::string_view /*display: this desktop*/) {
    const auto wideTitle = Utf8ToWide(title);
    if (!wideTitle) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    HWND window = FindWindowW(nullptr, wideTitle->c_str());
    if (window == nullptr) return false;

    // Minimised or maximised: back to the normal size and place the placement remembers.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (GetWindowPlacement(window, &placement) &&
        (placement.showCmd != SW_SHOWNORMAL || IsIconic(window) || IsZoomed(window))) {
        placement.showCmd = SW_SHOWNORMAL;
        placement.flags &= ~WPF_RESTORETOMAXIMIZED;
        SetWindowPlacement(window, &placement);
    }
    ShowWindow(window, SW_RESTORE);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Windows lets a process take the foreground only on some conditions (the user's last input,
    // or the holder's consent); the window is raised either way.
    SetForegroundWindow(window);
    return true;
}

}  // namespace platform
