/*
 * On Windows the last system error is the thread's Win32 error, read with GetLastError and set
 * with SetLastError. Every named error is a Win32 code, so errno never takes part in a comparison.
 */
#include <windows.h>

#include "platform/SystemError.h"

namespace platform {

uint32_t LastSystemError() {
    return static_cast<uint32_t>(GetLastError());
}

void SetLastSystemError(int error) {
    // A negative int converts to a large DWORD, for example -1 becomes 0xFFFFFFFF.
    SetLastError(static_cast<DWORD>(error));
}

const uint32_t kErrorNotFound = ERROR_FILE_NOT_FOUND;
const uint32_t kErrorAlreadyExists = ERROR_ALREADY_EXISTS;
const uint32_t kErrorMoreData = ERROR_MORE_DATA;
const uint32_t kErrorInvalidParameter = ERROR_INVALID_PARAMETER;
const uint32_t kErrorInvalidText = ERROR_NO_UNICODE_TRANSLATION;
const uint32_t kErrorNameTooLong = ERROR_FILENAME_EXCED_RANGE;
const uint32_t kErrorBadHandle = ERROR_INVALID_HANDLE;
const uint32_t kErrorNotSupported = ERROR_NOT_SUPPORTED;
const uint32_t kErrorWriteFault = ERROR_WRITE_FAULT;
const uint32_t kErrorDiskFull = ERROR_DISK_FULL;
const uint32_t kErrorFileTooLarge = ERROR_FILE_TOO_LARGE;

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack: the user's quota on an NTFS volume.
constexpr DWORD kDiskQuotaExceeded = 1295;

bool IsDiskFull(uint32_t error) {
    // ERROR_HANDLE_DISK_FULL and the quota code are accepted besides ERROR_DISK_FULL, so every way
    // a write can run out of space is treated alike.
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == kDiskQuotaExceeded;
}

}  // namespace platform
