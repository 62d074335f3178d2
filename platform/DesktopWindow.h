// Bringing a window of the desktop forward (X11: X11Window.cpp, library nimbrel_x11).
#pragma once

#include <string_view>

namespace platform {

// Finds a top-level window whose title (_NET_WM_NAME, UTF-8) is exactly `title` on `display`
// (as platform::WindowDisplay gives it; empty: the system's default) and brings it forward: back
// to its normal state when minimised or maximised, raised and activated. False when there is no
// such display or no such window.
bool ShowWindowByTitle(std::string_view title, std::string_view display = {});

}  // namespace platform
