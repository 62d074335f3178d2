// Access to the trace log through the logging library, which is loaded on first use from the
// executable's directory. Without the library every call is a no-op that reports a failure code,
// and the program runs on without a trace.
#pragma once

#include <cstdint>

#include "core/ResultCode.h"

nRet LogGetDefaultPath(wchar_t* buffer, uint32_t capacity);
nRet LogOpen(const wchar_t* path, uint32_t fileLimit, uint32_t totalLimit);
nRet LogClose();
// Formats: "%S" is a narrow string (see logging/ILog.h).
nRet LogPrint(const wchar_t* format, ...);

// The sizes the program opens its log with: 1 MiB per file, 10 MiB in all.
inline constexpr uint32_t kLogFileLimit = 0x100000;
inline constexpr uint32_t kLogTotalLimit = 0xA00000;
