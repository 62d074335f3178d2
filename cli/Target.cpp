#include "cli/Target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "cli/Failure.h"
#include "core/TraceSite.h"
#include "platform/PathLimits.h"
#include "platform/TextConversion.h"

namespace nimbrel {

namespace {

constexpr const TraceSite& kTrace = kCliTrace;

}  // namespace

nRet CheckTarget(const std::string& output) {
    const auto wide = platform::Utf8ToUtf16(output);
    if (!wide || wide->empty()) return kTrace.FailWith(kMsgOpenFile, EINVAL);
    // What the system could never open; a shorter path the system still refuses (a name longer
    // than its file system holds) is caught by the stat below.
    if (wide->size() >= platform::LongestPathUnits()) return kTrace.FailWith(kMsgOpenFile, ENAMETOOLONG);

    const std::filesystem::path path(output);
    const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
    struct stat status {};
    if (stat(parent.c_str(), &status) != 0) return kTrace.Fail(kMsgOpenFile);
    if (!S_ISDIR(status.st_mode)) return kTrace.FailWith(kMsgOpenFile, ENOTDIR);
    if (access(parent.c_str(), W_OK | X_OK) != 0) return kTrace.Fail(kMsgOpenFile);
    if (stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return kTrace.FailWith(kMsgOpenFile, EISDIR);
    } else if (errno == ENAMETOOLONG) {
        return kTrace.Fail(kMsgOpenFile);
    }
    return 0;
}

nRet CheckSource(const std::string& file) {
    struct stat status {};
    if (stat(file.c_str(), &status) != 0) return kTrace.Fail(kMsgOpenFile);
    if (S_ISDIR(status.st_mode)) return kTrace.FailWith(kMsgOpenFile, EISDIR);
    if (access(file.c_str(), R_OK) != 0) return kTrace.Fail(kMsgOpenFile);
    return 0;
}

}  // namespace nimbrel
