// The download's target on Windows: the same checks as on POSIX systems, through the file
// attributes of the wide path.
#include <windows.h>

#include <filesystem>

#include "cli/Failure.h"
#include "cli/Target.h"
#include "core/TraceSite.h"
#include "platform/PathLimits.h"
#include "platform/TextConversion.h"

namespace nimbrel {
namespace {

constexpr const TraceSite& kTrace = kCliTrace;

}  // namespace

// The checks run in order: valid text, then length, then the parent folder, then the target
// itself. Each failure carries kMsgOpenFile.
nRet CheckTarget(const std::string& output) {
    const auto wide = platform::Utf8ToWide(output);
    if (!wide || wide->empty()) return kTrace.FailWith(kMsgOpenFile, ERROR_INVALID_NAME);
    if (wide->size() >= platform::LongestPathUnits())
        return kTrace.FailWith(kMsgOpenFile, ERROR_FILENAME_EXCED_RANGE);
    const std::filesystem::path path(*wide);
    // A bare name such as "out.iso" has no parent path, so the current directory "." is checked in
    // its place.
    const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : L".";
    const DWORD folder = GetFileAttributesW(parent.c_str());
    // A parent folder that is missing or unreadable stops here, before the target is looked at.
    if (folder == INVALID_FILE_ATTRIBUTES) return kTrace.Fail(kMsgOpenFile);
    if ((folder & FILE_ATTRIBUTE_DIRECTORY) == 0) return kTrace.FailWith(kMsgOpenFile, ERROR_DIRECTORY);
    const DWORD target = GetFileAttributesW(path.c_str());
    // An existing folder where the file should go is refused with ERROR_ACCESS_DENIED. A target
    // that does not exist yet is fine, because the download creates it.
    if (target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return kTrace.FailWith(kMsgOpenFile, ERROR_ACCESS_DENIED);
    // A missing target is accepted, except when the lookup failed because the name was too long.
    if (target == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILENAME_EXCED_RANGE)
        return kTrace.Fail(kMsgOpenFile);
    return 0;
}

}  // namespace nimbrel
