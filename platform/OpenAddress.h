// Opening an address with the desktop's default handler.
#pragma once

#include <string>

namespace platform {

// Hands an address (web address or local path, UTF-8) to the desktop's default handler as one
// argument, never through a command interpreter: POSIX, xdg-open; Windows, ShellExecuteW with
// "open". The handler runs on its own; it is not waited for. False when it could not be started.
bool OpenWithDefaultHandler(const std::string& address);

}  // namespace platform
