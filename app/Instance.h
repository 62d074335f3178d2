// The single-instance rule: one copy of the program per user. UI thread, at start-up.
#pragma once

#include <optional>

#include "platform/InstanceLock.h"

// The lock's name: the program's fixed GUID (the user id is added by the lock).
inline constexpr char kInstanceLockName[] = "{54C17BFC-B63D-47c5-8A44-7EBC6655A47F}";

// True when another copy runs; its main window (found by the translated product name as title) is
// then brought back to its normal state, raised and activated. Otherwise `lock` holds the lock
// for as long as it lives.
bool RunOnlyoneInstance(std::optional<platform::InstanceLock>& lock);
