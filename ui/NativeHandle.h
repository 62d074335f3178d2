// A toolkit window's handle in the desktop system (X11: the window id; Windows: its HWND), as the
// number the platform layer takes.
#pragma once

#include <fx.h>

#include <cstdint>
#include <type_traits>

namespace detail {
template <typename Id>
std::uintptr_t HandleNumber(Id id) {
    if constexpr (std::is_pointer_v<Id>)
        return reinterpret_cast<std::uintptr_t>(id);
    else
        return static_cast<std::uintptr_t>(id);
}
}  // namespace detail

// 0 before the window is created.
inline std::uintptr_t NativeHandle(const FXWindow& window) {
    return detail::HandleNumber(window.id());
}
