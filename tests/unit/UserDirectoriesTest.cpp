// The user's download folder: the user-dirs file's setting, else ~/Downloads, else the home.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/UserDirectories.h"

namespace {

namespace fs = std::filesystem;

// Each case passes the file's text with "/home/u" as the home. For example, "$HOME/Downloads" must
// come back as "/home/u/Downloads". An empty optional means the file gives no usable setting.
TEST(UserDirectories, DownloadFolderAsTheUserDirsFileSetsIt) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> want;  // none: the file does not set it usably
    };
    const Case kCases[] = {
        {"under the home", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/u/Downloads"},
        {"localised, among others, after a comment",
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/T\xC3\xA9l\xC3\xA9"
         "chargements\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n",
         "/home/u/T\xC3\xA9l\xC3\xA9"
         "chargements"},
        {"absolute", "XDG_DOWNLOAD_DIR=\"/srv/incoming\"", "/srv/incoming"},
        {"the home itself (a disabled folder)", "XDG_DOWNLOAD_DIR=\"$HOME\"\n", "/home/u"},
        {"escaped quote and backslash", "XDG_DOWNLOAD_DIR=\"$HOME/a \\\"b\\\" \\\\c\"\n",
         "/home/u/a \"b\" \\c"},
        {"the last setting wins", "XDG_DOWNLOAD_DIR=\"/one\"\nXDG_DOWNLOAD_DIR=\"/two\"\n", "/two"},
        {"CRLF line ends", "XDG_DOWNLOAD_DIR=\"/srv/dl\"\r\n", "/srv/dl"},
        {"not set", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
        {"commented out", "# XDG_DOWNLOAD_DIR=\"/srv/dl\"\n", std::nullopt},
        {"not quoted", "XDG_DOWNLOAD_DIR=$HOME/Downloads\n", std::nullopt},
        {"relative", "XDG_DOWNLOAD_DIR=\"Downloads\"\n", std::nullopt},
        {"another variable", "XDG_DOWNLOAD_DIR=\"$HOMEX/dl\"\n", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const auto& c : kCases) {
        // SCOPED_TRACE adds the case's name to any failure, so a failing row can be found in the
        // table.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::DownloadDirectoryFromUserDirs(c.text, "/home/u"), c.want);
    }
}

// Creates a throwaway home under the temporary folder, named by process id so that parallel test
// runs do not share it. TearDown deletes the whole tree, and with it every file that a step left
// behind.
class DownloadFolderLookup : public testing::Test {
  protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() / ("nimbrel-userdirs-" + std::to_string(getpid()));
        fs::create_directories(home() / ".config");
    }
    void TearDown() override { fs::remove_all(base_); }
    fs::path home() const { return base_ / "home"; }
    void WriteUserDirs(const std::string& text) const {
        std::ofstream(home() / ".config" / "user-dirs.dirs") << text;
    }
    // Passes the home and its .config folder, which is where WriteUserDirs puts the user-dirs
    // file.
    std::string Lookup() const {
        return platform::DownloadDirectoryIn(home().string(), (home() / ".config").string());
    }

    fs::path base_;
};

// The steps build on one tree, so their order matters: each step adds one folder or file, and the
// expected answer changes with it.
TEST_F(DownloadFolderLookup, TakesTheNamedFolderThenDownloadsThenTheHome) {
    // Nothing named and no Downloads: the home.
    EXPECT_EQ(Lookup(), home().string());
    // ~/Downloads exists.
    fs::create_directories(home() / "Downloads");
    EXPECT_EQ(Lookup(), (home() / "Downloads").string());
    // The file names a folder that does not exist: still ~/Downloads.
    WriteUserDirs("XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
    EXPECT_EQ(Lookup(), (home() / "Downloads").string());
    // Once it exists, the named folder.
    fs::create_directories(home() / "Incoming");
    // Together with the step above, this shows that a named folder counts only once it exists on
    // disk.
    EXPECT_EQ(Lookup(), (home() / "Incoming").string());
}

}  // namespace
