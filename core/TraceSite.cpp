/*
 * Builds the result codes that TraceSite hands back and writes one log line per trace call. Fail
 * takes the thread's last system error at the moment of the call, FailWith takes a given one, and
 * both then trace the code as Up does. Every trace method restores the last system error
 * afterwards, so a code can still be built from it.
 */
#include "core/TraceSite.h"

#include "core/TraceLog.h"
#include "platform/SystemError.h"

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

namespace {

// Tracing must not disturb the caller's errno: a failure code may still be formed from it.
class KeepLastSystemError {
  public:
    // Saves the value when the guard is built at the top of a trace method, and puts it back when
    // the method returns.
    KeepLastSystemError() : saved_(static_cast<int>(platform::LastSystemError())) {}
    ~KeepLastSystemError() { platform::SetLastSystemError(saved_); }
    KeepLastSystemError(const KeepLastSystemError&) = delete;
    KeepLastSystemError& operator=(const KeepLastSystemError&) = delete;

  private:
    int saved_;
};

}  // namespace

void TraceSite::Trace(nRet code, SourceLocation at) const {
    const KeepLastSystemError keep;
    LogPrint(L"%S %d nRet=0x%016llX\n", source_, static_cast<int>(at.line()),
             static_cast<unsigned long long>(code));
}

void TraceSite::TraceRequest(int segment, int reason, SourceLocation at) const {
    const KeepLastSystemError keep;
    LogPrint(L"%S %d %d %d\n", source_, static_cast<int>(at.line()), segment, reason);
}

void TraceSite::TraceText(const char* text, SourceLocation at) const {
    const KeepLastSystemError keep;
    LogPrint(L"%S %d %S\n", source_, static_cast<int>(at.line()), text);
}

void TraceSite::TraceWaitBegins(SourceLocation at) const {
    const KeepLastSystemError keep;
    LogPrint(L"%S %d ++++++\n", source_, static_cast<int>(at.line()));
}

void TraceSite::TraceWaitEnds(SourceLocation at) const {
    const KeepLastSystemError keep;
    LogPrint(L"%S %d ------\n", source_, static_cast<int>(at.line()));
}
