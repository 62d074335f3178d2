// Bringing a window of the desktop forward (X11: X11Window.cpp, library nimbrel_x11; Windows:
// DesktopWindowWin32.cpp, in nimbrel_platform).
#pragma once

#include <string_view>

namespace platform {

// Finds a top-level window whose title is exactly `title` (UTF-8) on the user's desktop and brings
// it forward: back to its normal state when minimised or maximised, raised and activated. X11
// matches _NET_WM_NAME on the user's display; Windows asks FindWindowW. False when there is no
// display or no such window.
bool ShowWindowByTitle(std::string_view title);

}  // namespace platform
