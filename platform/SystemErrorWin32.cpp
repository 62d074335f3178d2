#include <windows.h>

#include "platform/SystemError.h"

namespace platform {

uint32_t LastSystemError() {
    return static_cast<uint32_t>(GetLastError());
}

void SetLastSystemError(int error) {
    SetLastError(static_cast<DWORD>(error));
}

const uint32_t kErrorNotFound = ERROR_FILE_NOT_FOUND;
const uint32_t kErrorAlreadyExists = ERROR_ALREADY_EXISTS;
const uint32_t kErrorMoreData = ERROR_MORE_DATA;
const uint32_t kErrorInvalidParameter = ERROR_INVALID_PARAMETER;
const uint32_t kErrorInvalidText = ERROR_NO_UNICODE_TRANSLATION;
const uint32_t kErrorNameTooLong = ERROR_FILENAME_EXCED_RANGE;

}  // namespace platform
