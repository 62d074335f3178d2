// Bringing a window of the desktop forward (X11: X11Window.cpp, library nimbrel_x11; Windows:
// DesktopWindowWin32.cpp, in nimbrel_platform).
#pragma once

#include <string_view>

namespace platform {

// Finds a top-level window whose title is exactly `title` (UTF-8) on `display` (as
// platform::WindowDisplay gives it; empty: the system's default) and brings it forward: back to
// its normal state when minimised or maximised, raised and activated. X11 matches _NET_WM_NAME;
// Windows asks FindWindowW on the calling thread's desktop, which is the only one it can reach, so
// `display` names nothing more there. False when there is no such display or no such window.
bool ShowWindowByTitle(std::string_view title, std::string_view display = {});

}  // namespace platform
