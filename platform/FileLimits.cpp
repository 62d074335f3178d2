/*
 * Reports the file-size resource limit, capped at the largest signed 64-bit offset, and recognises
 * EFBIG.
 */
#include <sys/resource.h>

#include <cerrno>
#include <cstdint>

#include "platform/FileLimits.h"

namespace platform {

uint64_t LargestFileAllowed() {
    constexpr auto kLargestOffset = static_cast<uint64_t>(INT64_MAX);
    rlimit limit{};
    // A failed query or no limit at all counts as the largest offset.
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kLargestOffset;
    return limit.rlim_cur < kLargestOffset ? static_cast<uint64_t>(limit.rlim_cur) : kLargestOffset;
}

bool IsFileTooLarge(uint32_t systemError) {
    return systemError == EFBIG;
}

}  // namespace platform
