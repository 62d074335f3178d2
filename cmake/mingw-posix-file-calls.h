// A bridge for the Windows build until the download engine's file object has its Windows port:
// the POSIX file calls that download/FileIOWin32.cpp makes, on mingw-w64's C runtime. The build
// force-includes it into that one file; it goes when the port lands.
#pragma once

#define _FILE_OFFSET_BITS 64
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sys/types.h>

// Binary (no newline translation), and not inherited by child processes.
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#define EDQUOT ENOSPC

namespace mingw_bridge {

inline OVERLAPPED At(off_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    return at;
}

inline int ErrnoOf(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
}

}  // namespace mingw_bridge

// Positioned transfers on the file's handle, each at its own offset, as pread and pwrite are.
inline ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    OVERLAPPED at = mingw_bridge::At(offset);
    DWORD done = 0;
    if (ReadFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), buffer, static_cast<DWORD>(count), &done, &at))
        return static_cast<ssize_t>(done);
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = mingw_bridge::ErrnoOf(GetLastError());
    return -1;
}

inline ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    OVERLAPPED at = mingw_bridge::At(offset);
    DWORD done = 0;
    if (WriteFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), buffer, static_cast<DWORD>(count), &done,
                  &at))
        return static_cast<ssize_t>(done);
    errno = mingw_bridge::ErrnoOf(GetLastError());
    return -1;
}

inline int fdatasync(int fd) {
    return _commit(fd);
}

// No preallocation here: the caller keeps the length that ftruncate gave.
inline int fallocate(int, int, off_t, off_t) {
    errno = EOPNOTSUPP;
    return -1;
}
