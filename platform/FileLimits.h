// How large a file this process may write.
#pragma once

#include <cstdint>

namespace platform {

// The largest file this process may write (its file-size resource limit), in bytes.
uint64_t LargestFileAllowed();
// Whether a system error says a write went past the largest file the file system can hold.
bool IsFileTooLarge(uint32_t systemError);

}  // namespace platform
