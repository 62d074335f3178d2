// Owners for the handles the Windows side of this layer opens: each is released by its owner's
// destructor. Included only by the *Win32.cpp files.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace platform::win32 {

// A kernel object (mutex, file, process). Null and INVALID_HANDLE_VALUE both mean none.
struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// An open registry key.
struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// A loaded module.
struct LibraryFreer {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using UniqueLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFreer>;

}  // namespace platform::win32
