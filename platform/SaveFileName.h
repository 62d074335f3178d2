// The system's own dialog that asks for a file to save to (Windows: SaveFileNameWin32.cpp). X11
// has none: there the toolkit's file dialog asks (SaveFileName.cpp says so). UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Whether the system has a save dialog of its own.
bool HasSystemSaveDialog();

// Runs the system's save dialog, owned by the window `owner` (its native handle): `title`,
// `filter` as description and pattern separated by a NUL ("Images (*.iso)\0*.iso"),
// `defaultExtension` without the dot, and `proposedPath` (folder and name to start on; may be
// empty). The dialog asks nothing before an existing file is replaced: the caller does. Returns
// the chosen path; nothing when the user cancelled or the dialog could not run (and always where
// HasSystemSaveDialog() is false).
std::optional<std::u16string> AskSaveFileName(std::uintptr_t owner, std::u16string_view title,
                                              std::u16string_view filter,
                                              std::u16string_view defaultExtension,
                                              std::u16string_view proposedPath);

}  // namespace platform
