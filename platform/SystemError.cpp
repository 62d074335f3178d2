#include <cerrno>

#include "platform/SystemError.h"

namespace platform {

uint32_t LastSystemError() {
    return static_cast<uint32_t>(errno);
}

void SetLastSystemError(int error) {
    errno = error;
}

}  // namespace platform
