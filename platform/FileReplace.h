// Files put in place whole: a new version written beside the old one and renamed over it, so that
// a reader (or a crash) finds either the old file or the new one, never a mix.
#pragma once

#include <string>

namespace platform {

// Renames `from` to `to`, replacing `to` in one step; paths UTF-8. False (the last system error
// set) when it can't.
bool MoveFileOver(const std::string& from, const std::string& to);
// Deletes a file; a file that is not there counts as deleted.
bool RemoveFile(const std::string& path);

}  // namespace platform
