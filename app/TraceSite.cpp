/*
 * Forms result codes from the caller's line, a message index and a system error, and writes each
 * as one trace line. Fail and Up return the code they trace.
 */
#include "app/TraceSite.h"

#include "app/TraceLog.h"
#include "platform/Platform.h"

nRet TraceSite::Fail(uint16_t index, SourceLocation at) const {
    return FailWith(index, platform::LastSystemError(), at);
}

nRet TraceSite::FailWith(uint16_t index, uint32_t systemError, SourceLocation at) const {
    const nRet code = MakeResult(at.line(), index, systemError);
    Trace(code, at);
    return code;
}

nRet TraceSite::Up(nRet code, SourceLocation at) const {
    Trace(code, at);
    return code;
}

void TraceSite::Trace(nRet code, SourceLocation at) const {
    // Saved because writing the log may change the system error the caller still reads.
    const int savedError = static_cast<int>(platform::LastSystemError());
    LogPrint(L"%S %d nRet=0x%016llX\n", source_, static_cast<int>(at.line()),
             static_cast<unsigned long long>(code));
    platform::SetLastSystemError(savedError);  // tracing must not disturb the caller's errno
}
