// How large a file this process may write (Windows). Windows sets no per-process limit on a file's
// size: the only bound is the file system's. NTFS holds files up to its cluster count times the
// cluster size (16 TiB at 4 KiB clusters, far more at larger ones), FAT32 4 GiB less one byte; a
// write past what the volume can hold fails with ERROR_FILE_TOO_LARGE. So the largest size allowed
// is the largest offset a file can have, and the file system answers for its own limit.
#include <windows.h>

#include <cstdint>

#include "platform/FileLimits.h"

namespace platform {

uint64_t LargestFileAllowed() {
    return static_cast<uint64_t>(INT64_MAX);
}

// ERROR_DISK_FULL is not this: a full volume is told apart as a full disk, which freeing space
// cures, whereas a file too large for its file system never fits there.
bool IsFileTooLarge(uint32_t systemError) {
    return systemError == ERROR_FILE_TOO_LARGE;
}

}  // namespace platform
