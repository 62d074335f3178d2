// Whether a file can be created or read, on Windows: the file attributes of the wide path. A
// folder in place of the file is refused as CreateFileW refuses it (ERROR_ACCESS_DENIED).
#include <windows.h>

#include <filesystem>

#include "platform/FileChecks.h"
#include "platform/TextConversion.h"

namespace platform {

uint32_t NewFileError(const std::string& path) {
    const auto wide = Utf8ToWide(path);
    if (!wide || wide->empty()) return ERROR_INVALID_NAME;
    const std::filesystem::path file(*wide);
    const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : L".";
    const DWORD folder = GetFileAttributesW(parent.c_str());
    if (folder == INVALID_FILE_ATTRIBUTES) return GetLastError();
    if ((folder & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_DIRECTORY;
    const DWORD target = GetFileAttributesW(file.c_str());
    if (target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return ERROR_ACCESS_DENIED;
    if (target == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILENAME_EXCED_RANGE)
        return ERROR_FILENAME_EXCED_RANGE;
    return 0;
}

uint32_t ReadableFileError(const std::string& path) {
    const auto wide = Utf8ToWide(path);
    if (!wide || wide->empty()) return ERROR_INVALID_NAME;
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ERROR_ACCESS_DENIED;
    // Whether it can be read is known only by opening it.
    const HANDLE handle =
        CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(handle);
    return 0;
}

}  // namespace platform
