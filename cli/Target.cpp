#include "cli/Target.h"

#include "cli/Failure.h"
#include "core/TraceSite.h"
#include "platform/FileChecks.h"
#include "platform/PathLimits.h"
#include "platform/SystemError.h"
#include "platform/TextConversion.h"

namespace nimbrel {

namespace {

constexpr const TraceSite& kTrace = kCliTrace;

}  // namespace

nRet CheckTarget(const std::string& output) {
    const auto wide = platform::Utf8ToUtf16(output);
    if (!wide || wide->empty()) return kTrace.FailWith(kMsgOpenFile, platform::kErrorInvalidText);
    // What the system could never open; a shorter path the system still refuses (a name longer
    // than its file system holds) is caught by the system's own check.
    if (wide->size() >= platform::LongestPathUnits())
        return kTrace.FailWith(kMsgOpenFile, platform::kErrorNameTooLong);
    if (const uint32_t error = platform::NewFileError(output); error != 0)
        return kTrace.FailWith(kMsgOpenFile, error);
    return 0;
}

nRet CheckSource(const std::string& file) {
    if (const uint32_t error = platform::ReadableFileError(file); error != 0)
        return kTrace.FailWith(kMsgOpenFile, error);
    return 0;
}

}  // namespace nimbrel
