// The user's own folders, as the desktop names them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The folder the user's downloads go to. POSIX: XDG_DOWNLOAD_DIR of the user-dirs file in the
// settings folder ($XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/user-dirs.dirs) when it names
// an existing folder, else ~/Downloads when it exists, else the home folder. Windows: the known
// folder for downloads (FOLDERID_Downloads), else Downloads in the profile folder when it exists,
// else the profile folder. Nothing when no home is known.
std::optional<std::string> UserDownloadDirectory();

// The POSIX choice for a given home and settings folder (the lookup above without the process's
// environment). POSIX systems only, as is the next: Windows has no user-dirs file.
std::string DownloadDirectoryIn(const std::string& home, const std::string& configDirectory);

// XDG_DOWNLOAD_DIR as the user-dirs file `text` sets it ("$HOME/..." or an absolute path, in
// double quotes, with backslash escapes), "$HOME" replaced by `home`. Nothing when the file does
// not set it or sets it to something else.
std::optional<std::string> DownloadDirectoryFromUserDirs(std::string_view text, const std::string& home);

}  // namespace platform
