// The clipboard on X11: a selection that its owner serves itself, which the toolkit's window does.
// The system keeps nothing.
#include <cerrno>

#include "platform/Clipboard.h"

namespace platform {

bool SystemKeepsClipboardText() {
    return false;
}

ClipboardOutcome SetClipboardText(std::uintptr_t, const std::u16string_view*) {
    errno = ENOTSUP;
    return ClipboardOutcome::NotOpened;
}

}  // namespace platform
