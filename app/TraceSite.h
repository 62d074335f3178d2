// Forms a result code at a failing statement and writes its trace line, so that each failure
// site is one line:
//
//   constexpr TraceSite kTrace{".\\FilePublic"};
//   if (!path) return kTrace.Fail(kMsgSystemApi);        // our line, the index, errno, one trace line
//   if (nRet r = Callee(); !IsSuccess(r)) return kTrace.Up(r);   // pass on with our own trace line
#pragma once

#include <source_location>

#include "app/ResultCode.h"

class TraceSite {
public:
    constexpr explicit TraceSite(const char* source) : source_(source) {}

    // A code with the caller's line, `index` and the thread's last system error, traced.
    nRet Fail(uint16_t index, std::source_location at = std::source_location::current()) const;
    // The same with an explicit system error.
    nRet FailWith(uint16_t index, uint32_t systemError,
                  std::source_location at = std::source_location::current()) const;
    // Traces a callee's code at the caller's line and returns it unchanged.
    nRet Up(nRet code, std::source_location at = std::source_location::current()) const;
    // Writes "%S %d nRet=0x%016llX\n" for `code` at the caller's line.
    void Trace(nRet code, std::source_location at = std::source_location::current()) const;

    const char* source() const { return source_; }

private:
    const char* source_;
};
