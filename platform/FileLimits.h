// How large a file this process may write.
#pragma once

#include <cstdint>

namespace platform {

// The largest file this process may write, in bytes: POSIX, its file-size resource limit (RLIMIT_FSIZE);
// Windows, which has no such limit, the largest file offset (the file system reports its own bound).
uint64_t LargestFileAllowed();
// Whether a system error says a write went past the largest file the file system can hold
// (EFBIG; Windows: ERROR_FILE_TOO_LARGE).
bool IsFileTooLarge(uint32_t systemError);

}  // namespace platform
