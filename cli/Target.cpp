#include "cli/Target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "cli/Failure.h"
#include "core/TraceSite.h"
#include "download/FileIOWin32.h"
#include "platform/TextConversion.h"

namespace nimbrel {

namespace {

constexpr const TraceSite& kTrace = kCliTrace;

}  // namespace

nRet CheckTarget(const std::string& output) {
    const auto wide = platform::Utf8ToUtf16(output);
    if (!wide || wide->empty()) return kTrace.FailWith(kMsgOpenFile, EINVAL);
    // The engine's file takes a name of fewer units than this, terminator included.
    if (wide->size() >= CFileIOWin32::kMaxPath) return kTrace.FailWith(kMsgOpenFile, ENAMETOOLONG);

    const std::filesystem::path path(output);
    const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
    struct stat status {};
    if (stat(parent.c_str(), &status) != 0) return kTrace.Fail(kMsgOpenFile);
    if (!S_ISDIR(status.st_mode)) return kTrace.FailWith(kMsgOpenFile, ENOTDIR);
    if (access(parent.c_str(), W_OK | X_OK) != 0) return kTrace.Fail(kMsgOpenFile);
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return kTrace.FailWith(kMsgOpenFile, EISDIR);
    return 0;
}

}  // namespace nimbrel
