// The save dialog on X11: the system has none of its own; the toolkit's file dialog asks instead.
#include <cerrno>

#include "platform/SaveFileName.h"

namespace platform {

bool HasSystemSaveDialog() {
    return false;
}

std::optional<std::u16string> AskSaveFileName(std::uintptr_t, std::u16string_view, std::u16string_view,
                                              std::u16string_view, std::u16string_view) {
    errno = ENOTSUP;
    return std::nullopt;
}

}  // namespace platform
