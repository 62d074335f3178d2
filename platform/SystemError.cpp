/*
 * On POSIX systems the last system error is errno, so reading and setting it pass straight
 * through. Each named error is the errno constant that SystemError.h's table gives for it.
 */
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
// This shares EINVAL with kErrorInvalidParameter, so on POSIX a comparison cannot tell bad text
// from a bad argument.
const uint32_t kErrorInvalidText = EINVAL;
const uint32_t kErrorNameTooLong = ENAMETOOLONG;
const uint32_t kErrorBadHandle = EBADF;
const uint32_t kErrorNotSupported = ENOTSUP;
const uint32_t kErrorWriteFault = EIO;
const uint32_t kErrorDiskFull = ENOSPC;
const uint32_t kErrorFileTooLarge = EFBIG;

bool IsDiskFull(uint32_t error) {
    // EDQUOT, the user's quota, counts as a full disk too.
    return error == ENOSPC || error == EDQUOT;
}

}  // namespace platform
