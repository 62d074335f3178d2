// Which desktop the program's windows go to (X11: DesktopSessionX11.cpp; Windows:
// DesktopSessionWin32.cpp). UI thread, at start-up.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace platform {

// The display the program's windows go to: the toolkit's "-display NAME" argument when the
// command line has one, else the system's default (X11: DISPLAY). Windows: the calling thread's
// window station and desktop ("WinSta0\\Default"); a Windows program has no display argument.
// Empty when there is none.
std::string WindowDisplay(std::span<char* const> args);

// A short name of the desktop session that `display` (as WindowDisplay gives it) belongs to: two
// processes of a user get the same name exactly when their windows go to the same desktop, as
// the processes of one Windows session share its named objects.
//
// X11: the X server, "host:number" of "[protocol/][host]:number[.screen]". The screen is left
// out (the screens of one server are one desktop), and the local socket's spellings (":0",
// "unix:0", "unix/:0", "local/host:0") are all ":0". Any other host keeps its name in lower case,
// "localhost" included: that is a TCP port, which ssh forwards to another machine's server while
// a local server of the same number may listen on its socket alone. A value of another form (a
// socket path, say) is its own name; an empty one stays empty.
//
// Windows: the display as it is; the lock's "Local\\" namespace already makes it the logon
// session's, and the desktop within the session is in the display's name.
std::string DesktopSessionName(std::string_view display);

}  // namespace platform
