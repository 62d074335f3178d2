// The single-instance rule: one copy of the program per user and desktop. UI thread, at start-up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/InstanceLock.h"

// The program's fixed GUID, the stem of the lock's name.
inline constexpr char kInstanceLockName[] = "{54C17BFC-B63D-47c5-8A44-7EBC6655A47F}";

// The lock's name for a desktop session (platform::DesktopSessionName): the GUID, then the
// session. The lock adds the user, so each user runs one copy on each of their desktops, as a
// named mutex in a Windows session allows.
std::string InstanceLockName(std::string_view session);

// True when another copy runs on the desktop of `display` (platform::WindowDisplay); its main
// window (found there by the translated product name as title) is then brought back to its normal
// state, raised and activated. Otherwise `lock` holds the lock for as long as it lives (or is empty
// when no lock could be made: the program then runs unguarded, which is traced).
bool RunOnlyoneInstance(std::string_view display, std::optional<platform::InstanceLock>& lock);
