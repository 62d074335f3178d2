// Opening an address with the desktop's default handler on Windows: the shell's "open" verb for a
// file (here a command script, which the shell runs), and a refusal for what does not exist.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/OpenAddress.h"
#include "platform/SystemError.h"
#include "platform/TextConversion.h"

namespace {

namespace fs = std::filesystem;

TEST(OpenAddressWin32, TheShellOpensAFileWithItsHandler) {
    const fs::path root =
        fs::temp_directory_path() / ("nimbrel-open-" + std::to_string(GetCurrentProcessId()));
    // A folder name with a blank and letters beyond ASCII: the address reaches the shell whole.
    const fs::path folder = root / fs::path(L"open me \u00FC\u65E5");
    fs::create_directories(folder);
    const fs::path marker = root / "opened.txt";
    std::ofstream(folder / "opened.cmd") << "@echo opened> \"" << marker.string() << "\"\r\n";

    const auto address = platform::WideToUtf8((folder / "opened.cmd").wstring());
    ASSERT_TRUE(address);
    ASSERT_TRUE(platform::OpenWithDefaultHandler(*address)) << GetLastError();
    bool opened = false;
    for (int i = 0; i < 200 && !opened; ++i) {
        opened = fs::exists(marker) && fs::file_size(marker) > 0;
        if (!opened) Sleep(50);
    }
    EXPECT_TRUE(opened) << "the script did not run";
    Sleep(200);  // the script's interpreter lets go of the file
    fs::remove_all(root);
}

TEST(OpenAddressWin32, WhatDoesNotExistIsRefused) {
    SetLastError(0);
    EXPECT_FALSE(platform::OpenWithDefaultHandler("C:\\nimbrel\\no such file here.txt"));
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_FALSE(platform::OpenWithDefaultHandler(""));
    EXPECT_EQ(platform::LastSystemError(), platform::kErrorInvalidParameter);
}

}  // namespace
