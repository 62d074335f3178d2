#include "platform/SystemError.h"

#include <cerrno>

namespace platform {

uint32_t LastSystemError() {
    return static_cast<uint32_t>(errno);
}

void SetLastSystemError(int error) {
    errno = error;
}

const uint32_t kErrorNotFound = ENOENT;
const uint32_t kErrorAlreadyExists = EEXIST;
const uint32_t kErrorMoreData = ERANGE;
const uint32_t kErrorInvalidParameter = EINVAL;
const uint32_t kErrorInvalidText = EINVAL;
const uint32_t kErrorNameTooLong = ENAMETOOLONG;

}  // namespace platform
