// Bringing a window forward on Windows: a window of another process, found by its title, comes
// back to its normal state from minimised or maximised.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/DesktopWindow.h"
#include "platform/TextConversion.h"

namespace {

// Builds the path of titled_window.exe in the test executable's own folder. GetModuleFileNameW
// fills a buffer of 32768 wide characters and returns the number it copied, without the
// terminator, so the resize trims the string to exactly that path.
std::filesystem::path Helper() {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return std::filesystem::path(self).parent_path() / "titled_window.exe";
}

// The helper's process, ended with the object.
class TitledWindow {
  public:
    TitledWindow(const std::wstring& title, const std::wstring& state) {
        // The helper path and the title are quoted and the state word is not. CreateProcessW may
        // write into its command-line buffer, which is why it gets the non-const data() of this
        // string.
        std::wstring commandLine = L"\"" + Helper().wstring() + L"\" \"" + title + L"\" " + state;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        // If the start fails, process_ stays null. The loop below then does not run and window_
        // stays null, which the tests check before going on.
        if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &info)) {
            CloseHandle(info.hThread);
            process_ = info.hProcess;
        }
        // Polls about 10 seconds (200 tries, 50 ms apart) for a top-level window whose title
        // matches exactly.
        for (int i = 0; i < 200 && window_ == nullptr && process_ != nullptr; ++i) {
            window_ = FindWindowW(nullptr, title.c_str());
            if (window_ == nullptr) Sleep(50);
        }
    }
    ~TitledWindow() {
        if (process_ == nullptr) return;
        // Waits up to 10 seconds for the process to end before closing its handle.
        TerminateProcess(process_, 0);
        WaitForSingleObject(process_, 10000);
        CloseHandle(process_);
    }
    // Copying is deleted so that only one object ends the helper.
    TitledWindow(const TitledWindow&) = delete;
    TitledWindow& operator=(const TitledWindow&) = delete;
    HWND window() const { return window_; }

  private:
    HANDLE process_ = nullptr;
    HWND window_ = nullptr;
};

// Waits until the window shows in its normal state (the helper's thread applies the change).
bool BecomesNormal(HWND window) {
    // Gives the helper about 5 seconds (100 tries, 50 ms apart).
    for (int i = 0; i < 100; ++i) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        // All of these must hold at once: the placement reports normal, and the window is neither
        // minimised nor maximised and is visible.
        if (GetWindowPlacement(window, &placement) && placement.showCmd == SW_SHOWNORMAL &&
            !IsIconic(window) && !IsZoomed(window) && IsWindowVisible(window))
            return true;
        Sleep(50);
    }
    return false;
}

TEST(DesktopWindowWin32, BringsAWindowBackToItsNormalState) {
    struct Case {
        const wchar_t* state;
        std::string title;
    };
    // Titles are UTF-8. They are widened for the helper's command line, while ShowWindowByTitle
    // takes the UTF-8 form.
    const Case kCases[] = {
        {L"minimized", "Nimbrel window test minimised"},
        {L"maximized", "Nimbrel window test maximised"},
        {L"normal", "Nimbrel window test normal"},
        {L"minimized", "Nimbrel \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},  // beyond ASCII and the BMP
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title);
        const auto wideTitle = platform::Utf8ToWide(c.title);
        ASSERT_TRUE(wideTitle);
        // A fresh helper for each case, ended at the end of that iteration.
        const TitledWindow helper(*wideTitle, c.state);
        ASSERT_NE(helper.window(), nullptr) << "the helper's window did not appear";
        // A true return alone is not enough; BecomesNormal then checks the window's actual state.
        EXPECT_TRUE(platform::ShowWindowByTitle(c.title));
        EXPECT_TRUE(BecomesNormal(helper.window()));
    }
}

TEST(DesktopWindowWin32, NoWindowOfThatTitle) {
    EXPECT_FALSE(platform::ShowWindowByTitle("Nimbrel window test that nobody opened"));
    const TitledWindow helper(L"Nimbrel window test exact", L"minimized");
    ASSERT_NE(helper.window(), nullptr);
    // A prefix of a real title must not match.
    EXPECT_FALSE(platform::ShowWindowByTitle("Nimbrel window test exac")) << "the whole title must match";
    // The window is still minimised, because nothing was shown.
    EXPECT_TRUE(IsIconic(helper.window()));
}

}  // namespace
