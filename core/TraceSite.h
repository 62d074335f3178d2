// Forms a result code at a failing statement and writes its trace line, so that each failure
// site is one line:
//
//   constexpr TraceSite kTrace{".\\FilePublic"};
//   if (!path) return kTrace.Fail(kMsgSystemApi);        // our line, the index, errno, one trace line
//   if (nRet r = Callee(); !IsSuccess(r)) return kTrace.Up(r);   // pass on with our own trace line
#pragma once

#include <cstdint>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

#include "core/ResultCode.h"

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// clang 14 on libstdc++ (the fuzzing build) has no std::source_location; the builtin that it is
// made of gives the caller's line just the same, also through a default argument.
struct SourceLocation {
    static constexpr SourceLocation current(uint_least32_t line = __builtin_LINE()) noexcept {
        SourceLocation at;
        at.line_ = line;
        return at;
    }
    constexpr uint_least32_t line() const noexcept { return line_; }

  private:
    uint_least32_t line_ = 0;
};
#endif

class TraceSite {
  public:
    constexpr explicit TraceSite(const char* source) : source_(source) {}

    // A code with the caller's line, `index` and the thread's last system error, traced.
    nRet Fail(uint16_t index, SourceLocation at = SourceLocation::current()) const;
    // The same with an explicit system error.
    nRet FailWith(uint16_t index, uint32_t systemError, SourceLocation at = SourceLocation::current()) const;
    // Traces a callee's code at the caller's line and returns it unchanged.
    nRet Up(nRet code, SourceLocation at = SourceLocation::current()) const;
    // Writes "%S %d nRet=0x%016llX\n" for `code` at the caller's line.
    void Trace(nRet code, SourceLocation at = SourceLocation::current()) const;
    // Writes "%S %d %d %d\n": a request of the downloader that failed, with its segment (-1 for a
    // probe) and what failed it (libcurl's code, the answer's status, or the bytes it brought).
    void TraceRequest(int segment, int reason, SourceLocation at = SourceLocation::current()) const;
    // Writes "%S %d %S\n": a decision worth a line in the log, in a few words (ASCII).
    void TraceText(const char* text, SourceLocation at = SourceLocation::current()) const;
    // Writes "%S %d ++++++\n" or "%S %d ------\n": the downloader begins or ends waiting for its
    // segments.
    void TraceWaitBegins(SourceLocation at = SourceLocation::current()) const;
    void TraceWaitEnds(SourceLocation at = SourceLocation::current()) const;

    const char* source() const { return source_; }

  private:
    const char* source_;
};
