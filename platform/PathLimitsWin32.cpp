// How long a path Windows opens: MAX_PATH (260 units with the terminator), or the 32,767 units of
// the kernel's strings when long paths are enabled for the process (the system's setting and the
// program's manifest together, which ntdll reports).
#include <windows.h>

#include <cstddef>

#include "platform/PathLimits.h"

namespace platform {
namespace {

constexpr size_t kLongPathUnits = 32767;

}  // namespace

size_t LongestPathUnits() {
    using LongPathsQuery = BOOLEAN(NTAPI*)();
    // Windows 10 1607 and later; before it, no process had long paths.
    const auto enabled = reinterpret_cast<LongPathsQuery>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlAreLongPathsEnabled")));
    return enabled != nullptr && enabled() ? kLongPathUnits : MAX_PATH;
}

}  // namespace platform
