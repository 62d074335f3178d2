// The clipboard on Windows: the text goes to the system as CF_UNICODETEXT, in a movable global
// memory block that the clipboard owns from then on.
#include <windows.h>

#include <cstring>

#include "platform/Clipboard.h"

namespace platform {
namespace {

// Closes the clipboard that the scope opened.
class OpenedClipboard {
  public:
    explicit OpenedClipboard(HWND owner) : open_(OpenClipboard(owner) != 0) {}
    ~OpenedClipboard() {
        if (open_) CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    bool IsOpen() const { return open_; }

  private:
    const bool open_;
};

// The text with its terminator in a movable block; null when there is no room.
HGLOBAL CopyToGlobal(std::u16string_view text) {
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
    if (block == nullptr) return nullptr;
    auto* const target = static_cast<char16_t*>(GlobalLock(block));
    if (target == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(target, text.data(), text.size() * sizeof(char16_t));
    target[text.size()] = u'\0';
    GlobalUnlock(block);
    return block;
}

}  // namespace

bool SystemKeepsClipboardText() {
    return true;
}

ClipboardOutcome SetClipboardText(std::uintptr_t owner, const std::u16string_view* text) {
    const OpenedClipboard clipboard(reinterpret_cast<HWND>(owner));
    if (!clipboard.IsOpen()) return ClipboardOutcome::NotOpened;
    EmptyClipboard();
    if (text == nullptr) return ClipboardOutcome::Set;
    HGLOBAL block = CopyToGlobal(*text);
    if (block == nullptr) return ClipboardOutcome::NoMemory;
    if (SetClipboardData(CF_UNICODETEXT, block) == nullptr) {
        // Still ours when the clipboard did not take it.
        GlobalFree(block);
        return ClipboardOutcome::NoMemory;
    }
    return ClipboardOutcome::Set;
}

}  // namespace platform
