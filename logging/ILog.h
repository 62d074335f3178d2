// The interface of the trace-log library that the program loads at run time.
//
// The library exports one factory, "CreateLog", which returns the process's log object.
// Formats are wide strings in which "%S" is a narrow (UTF-8) string and "%s" a wide one,
// whatever the C library's own wide printf makes of them.
//
// Open(path, fileLimit, totalLimit): `fileLimit` bytes is the most one log file grows to; when a
// line would pass it, the file is rotated to "<path>.1" (older files move up to ".2", ".3", ...).
// `totalLimit` bounds the current file and the rotated ones together, so at most
// totalLimit / fileLimit files are kept (the program passes 1 MiB and 10 MiB: ten files).
#pragma once

#include <cstdarg>
#include <cstdint>

class ILog {
  public:
    // Slot 0: ends the object; the program never calls it.
    virtual void Release() = 0;
    // Slot 1: the default log file path, a per-user file under the XDG state directory.
    virtual uint64_t GetDefaultPath(wchar_t* buffer, uint32_t capacity) = 0;
    // Slot 2: opens (appends to) the log file.
    virtual uint64_t Open(const wchar_t* path, uint32_t fileLimit, uint32_t totalLimit) = 0;
    // Slot 3: closes the log file; later lines are dropped until the next Open.
    virtual uint64_t Close() = 0;
    // Slot 4: formats and writes one line. Safe to call from many threads at once.
    virtual uint64_t Print(const wchar_t* format, va_list args) = 0;

  protected:
    ~ILog() = default;
};

extern "C" {
using CreateLogFunction = ILog* (*)();
// Exported by the library.
ILog* CreateLog();
}

// The library's name, looked up in the executable's directory under the system's file name for it
// (platform::LibraryFileName: "libLog.so", "Log.dll").
inline constexpr char kLogLibraryName[] = "Log";
