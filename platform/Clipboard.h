// The system's clipboard, for copied text (Windows: ClipboardWin32.cpp; X11: Clipboard.cpp).
// UI thread only.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Whether the system keeps copied text itself (Windows' clipboard), or the copying window must
// hand it out on request for as long as it owns the selection (X11's CLIPBOARD selection, which
// the toolkit's window answers; nothing is stored with the system there).
bool SystemKeepsClipboardText();

enum class ClipboardOutcome {
    Set,        // the text is on the clipboard (or, without text, the clipboard is empty)
    NotOpened,  // another program holds the clipboard open: nothing changed
    NoMemory,   // emptied, but no room for the text
};

// Empties the clipboard for the window `owner` (its native handle) and, when `text` is given, puts
// it there as Unicode text. Only where SystemKeepsClipboardText(); elsewhere NotOpened.
ClipboardOutcome SetClipboardText(std::uintptr_t owner, const std::u16string_view* text);

}  // namespace platform
