// The save dialog on Windows: the common dialog GetSaveFileNameW, without its own overwrite
// question (the caller asks its own, once).
#include <windows.h>  // before the other Windows headers, which need it

#include <commdlg.h>

#include <algorithm>
#include <array>

#include "platform/SaveFileName.h"

namespace platform {
namespace {

// Room for each text and for the chosen path, in UTF-16 units with the terminator.
constexpr size_t kCapacity = MAX_PATH;

// `text` in a zero-filled buffer (whose zero fill also ends a filter list); false when it does
// not fit.
bool CopyInto(std::u16string_view text, std::array<wchar_t, kCapacity>& buffer) {
    if (text.size() >= buffer.size() - 1) return false;
    std::copy(text.begin(), text.end(), buffer.begin());
    return true;
}

}  // namespace

bool HasSystemSaveDialog() {
    return true;
}

std::optional<std::u16string> AskSaveFileName(std::uintptr_t owner, std::u16string_view title,
                                              std::u16string_view filter,
                                              std::u16string_view defaultExtension,
                                              std::u16string_view proposedPath) {
    std::array<wchar_t, kCapacity> titleText{}, filterText{}, extensionText{}, file{};
    if (!CopyInto(title, titleText) || !CopyInto(filter, filterText) ||
        !CopyInto(defaultExtension, extensionText) || !CopyInto(proposedPath, file)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return std::nullopt;
    }
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = reinterpret_cast<HWND>(owner);
    dialog.lpstrFilter = filterText.data();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = titleText.data();
    dialog.Flags = OFN_PATHMUSTEXIST;
    dialog.lpstrDefExt = extensionText.data();
    if (!GetSaveFileNameW(&dialog)) return std::nullopt;
    const auto* const chosen = reinterpret_cast<const char16_t*>(file.data());
    return std::u16string(chosen);
}

}  // namespace platform
