#pragma once

#include <cstdio>

#include "cli/Options.h"
#include "core/ResultCode.h"
#include "core/TraceSite.h"

namespace nimbrel {

// The trace source of the tool's own failure sites (the entry point traces as ".\\main").
inline constexpr TraceSite kCliTrace{".\\cli"};

// A failure as the user reads it, "message(0x%016llX)" on stderr; gives the failure exit status.
inline int ReportFailure(nRet code) {
    std::fprintf(stderr, "%s\n", FormatFailure(code).c_str());
    return kExitFailure;
}

}  // namespace nimbrel
