#pragma once

#include <cstdio>

#include "app/ResultCode.h"
#include "cli/Options.h"

namespace nimbrel {

// A failure as the user reads it, "message(0x%016llX)" on stderr; gives the failure exit status.
inline int ReportFailure(nRet code) {
    std::fprintf(stderr, "%s\n", FormatFailure(code).c_str());
    return kExitFailure;
}

}  // namespace nimbrel
