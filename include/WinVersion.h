// The Windows NT version of the system the program describes (major and minor).
#pragma once

#include <cstdint>

#include "core/TraceSite.h"
#include "platform/RegistryStore.h"

inline nRet GetNtVersion(uint32_t& major, uint32_t& minor) {
    static constexpr TraceSite kTrace{"include\\WinVersion"};
    if (!platform::ReadNtVersion(major, minor)) return kTrace.Fail(kMsgSystemApi);
    return 0;
}
