// The calling thread's last system error.
//
// Every failure of this layer leaves its reason in the last system error, which the program reads
// as "the last system error" and carries in the low 32 bits of its result codes. Each system keeps
// its own numbering there:
//
//   POSIX systems: errno (ENOENT 2, EEXIST 17, ...).
//   Windows:       the thread's Win32 error, GetLastError/SetLastError (ERROR_FILE_NOT_FOUND 2,
//                  ERROR_ALREADY_EXISTS 183, ...). The C library's errno is a value of its own
//                  there: this layer never reports through it, and a code never carries it.
//
// The two numberings agree only by chance (2 means "not found" in both), so code above this layer
// never names an errno or Win32 constant. Where it must tell one failure from another it compares
// with the named errors below, which each system defines in its own numbering:
//
//   name                   POSIX          Windows
//   kErrorNotFound         ENOENT         ERROR_FILE_NOT_FOUND
//   kErrorAlreadyExists    EEXIST         ERROR_ALREADY_EXISTS
//   kErrorMoreData         ERANGE         ERROR_MORE_DATA
//   kErrorInvalidParameter EINVAL         ERROR_INVALID_PARAMETER
//   kErrorInvalidText      EINVAL         ERROR_NO_UNICODE_TRANSLATION
//   kErrorNameTooLong      ENAMETOOLONG   ERROR_FILENAME_EXCED_RANGE
//   kErrorBadHandle        EBADF          ERROR_INVALID_HANDLE
//   kErrorNotSupported     ENOTSUP        ERROR_NOT_SUPPORTED
//   kErrorWriteFault       EIO            ERROR_WRITE_FAULT
//   kErrorDiskFull         ENOSPC         ERROR_DISK_FULL
//   kErrorFileTooLarge     EFBIG          ERROR_FILE_TOO_LARGE
//
// A full disk has more than one number on each system (a quota, a full volume): IsDiskFull tells.
#pragma once

#include <cstdint>

namespace platform {

// The calling thread's last system error, as the unsigned 32-bit value a result code carries.
uint32_t LastSystemError();
void SetLastSystemError(int error);

// A key or value, file or name that does not exist.
extern const uint32_t kErrorNotFound;
// A name that another holder already has (the instance lock).
extern const uint32_t kErrorAlreadyExists;
// A buffer too small for the data that was asked for.
extern const uint32_t kErrorMoreData;
// An argument that cannot be used (an empty text where one is needed, a null pointer).
extern const uint32_t kErrorInvalidParameter;
// Text that is not valid in its encoding.
extern const uint32_t kErrorInvalidText;
// A path or name longer than the system allows.
extern const uint32_t kErrorNameTooLong;
// An object that is not open (a file closed or never opened).
extern const uint32_t kErrorBadHandle;
// An operation this object does not offer.
extern const uint32_t kErrorNotSupported;
// A write the system took but did not carry out (it wrote nothing).
extern const uint32_t kErrorWriteFault;
// No space left on the volume.
extern const uint32_t kErrorDiskFull;
// A file larger than the system lets this process write.
extern const uint32_t kErrorFileTooLarge;

// Whether `error` says the disk (or the user's quota on it) is full.
bool IsDiskFull(uint32_t error);

}  // namespace platform
