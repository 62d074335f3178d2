/*
 * Chooses the POSIX downloads folder. The home comes from $HOME or the password database and the
 * settings folder from UserConfigDirectory, with ~/.config when that gives nothing.
 * DownloadDirectoryIn reads user-dirs.dirs from the settings folder, takes XDG_DOWNLOAD_DIR
 * through DownloadDirectoryFromUserDirs, and keeps it only if it is an existing folder. Otherwise
 * it uses ~/Downloads, else the home. The parser and the chooser take the home as an argument, so
 * they run without the process environment.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/UserConfigDirectory.h"
#include "platform/UserDirectories.h"

namespace platform {

namespace {

bool IsDirectory(const std::string& path) {
    struct stat status {};
    // stat follows links, so a link to a folder counts as a folder.
    return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<std::string> HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return std::string(home);
    const passwd* entry = getpwuid(getuid());
    if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/')
        return std::string(entry->pw_dir);
    return std::nullopt;
}

// The value of one `KEY="value"` line: the quoted text with its backslash escapes undone.
std::optional<std::string> QuotedValue(std::string_view value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

std::string_view Trimmed(std::string_view text) {
    // Removing \r also handles files with CRLF line ends. A line that is all blanks gives an empty
    // view.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::optional<std::string> DownloadDirectoryFromUserDirs(std::string_view text, const std::string& home) {
    constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=";
    std::optional<std::string> found;
    // The file is written by xdg-user-dirs-update but may be edited by hand; the last setting wins,
    // as it would when a shell sources the file.
    for (size_t start = 0; start <= text.size();) {
        // find gives npos on the last line when it has no newline, so the end is clamped. The loop
        // bound `<=` makes sure that line is still read.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (!line.starts_with(kKey)) continue;
        const auto value = QuotedValue(Trimmed(line.substr(kKey.size())));
        if (!value) continue;
        // substr(5) removes "$HOME". With home "/home/u", "$HOME/Dl" becomes "/home/u/Dl".
        // "$HOMEX" and relative values are ignored and leave any earlier match in place.
        if (*value == "$HOME" || value->starts_with("$HOME/"))
            found = home + value->substr(5);
        else if (value->starts_with('/'))
            found = *value;
    }
    return found;
}

std::string DownloadDirectoryIn(const std::string& home, const std::string& configDirectory) {
    // A missing file, or a named folder that does not exist, falls through to ~/Downloads.
    std::ifstream file(configDirectory + "/user-dirs.dirs");
    if (file) {
        std::ostringstream text;
        text << file.rdbuf();
        if (const auto named = DownloadDirectoryFromUserDirs(text.str(), home); named && IsDirectory(*named))
            return *named;
    }
    if (const std::string downloads = home + "/Downloads"; IsDirectory(downloads)) return downloads;
    return home;
}

std::optional<std::string> UserDownloadDirectory() {
    const auto home = HomeDirectory();
    if (!home) return std::nullopt;
    return DownloadDirectoryIn(*home, UserConfigDirectory().value_or(*home + "/.config"));
}

}  // namespace platform
