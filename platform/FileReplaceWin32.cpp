// Files put in place whole, on Windows: MoveFileExW replaces the target in one step.
#include <windows.h>

#include "platform/FileReplace.h"
#include "platform/TextConversion.h"

namespace platform {

bool MoveFileOver(const std::string& from, const std::string& to) {
    // Both paths must convert from UTF-8; a failed conversion is reported as
    // ERROR_NO_UNICODE_TRANSLATION, so callers read one last-error convention.
    const auto wideFrom = Utf8ToWide(from), wideTo = Utf8ToWide(to);
    if (!wideFrom || !wideTo) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    // MOVEFILE_WRITE_THROUGH makes the call return only after the move has been flushed to disk.
    return MoveFileExW(wideFrom->c_str(), wideTo->c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const std::string& path) {
    const auto wide = Utf8ToWide(path);
    if (!wide) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    if (DeleteFileW(wide->c_str()) != 0) return true;
    const DWORD error = GetLastError();
    // A missing file or a missing folder both count as already deleted.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace platform
