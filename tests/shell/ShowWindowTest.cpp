// Finding a window by its UTF-8 title on a virtual display and bringing it forward: from
// maximised and minimised under a window manager, from unmapped without one.
#include <string>

#include <gtest/gtest.h>

#include "platform/DesktopWindow.h"
#include "tests/shell/Desktop.h"
#include "tests/support/TestSupport.h"

namespace shelltest {
namespace {

using testsupport::ChildProcess;

// A title only the UTF-8 property spells right.
constexpr char kTitle[] = "Nimbrel テスト Ж";

class ShowWindowTest : public testing::TestWithParam<bool> {
  protected:
    // ShowWindowByTitle runs inside this test process, so the process's own DISPLAY must name the
    // virtual display; TearDown removes it again. The window child gets its own environment map
    // holding only DISPLAY.
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        setenv("DISPLAY", desktop_.display().c_str(), 1);
        window_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{TITLED_WINDOW, kTitle},
            std::map<std::string, std::string>{{"DISPLAY", desktop_.display()}});
        // The window tree is dumped only when the window never appears.
        ASSERT_TRUE(Desktop::WaitFor([&] { return !(id_ = Find()).empty(); }))
            << desktop_.Query({"xwininfo", "-root", "-tree"});
    }
    void TearDown() override { unsetenv("DISPLAY"); }

    std::string Find() const {
        // xdotool matches the regular expression "^Nimbrel" against window names. Only the first
        // line, that is the first match, is kept.
        std::string out = desktop_.Query({"xdotool", "search", "--onlyvisible", "--name", "^Nimbrel"});
        return out.substr(0, out.find('\n'));
    }
    std::string State() const { return desktop_.Query({"xprop", "-id", id_, "_NET_WM_STATE"}); }
    bool Viewable() const {
        return desktop_.Query({"xwininfo", "-id", id_}).find("IsViewable") != std::string::npos;
    }

    Desktop desktop_{GetParam()};
    std::unique_ptr<ChildProcess> window_;
    std::string id_;
};

TEST_P(ShowWindowTest, UnknownTitleIsNotFound) {
    // These two titles are prefixes of kTitle, so only the full UTF-8 title may match.
    EXPECT_FALSE(platform::ShowWindowByTitle("Nimbrel"));
    EXPECT_FALSE(platform::ShowWindowByTitle("Nimbrel テスト"));
    EXPECT_TRUE(platform::ShowWindowByTitle(kTitle));
}

TEST_P(ShowWindowTest, HiddenWindowComesBack) {
    // The parameter decides the kind of hiding: minimised with a window manager, unmapped without
    // one.
    desktop_.Query({"xdotool", GetParam() ? "windowminimize" : "windowunmap", "--sync", id_});
    ASSERT_TRUE(Desktop::WaitFor([&] { return !Viewable(); }));
    ASSERT_TRUE(platform::ShowWindowByTitle(kTitle));
    EXPECT_TRUE(Desktop::WaitFor([&] { return Viewable(); }));
}

TEST_P(ShowWindowTest, MaximisedWindowReturnsToNormal) {
    if (!GetParam()) GTEST_SKIP() << "only a window manager maximises";
    desktop_.Query({"wmctrl", "-i", "-r", id_, "-b", "add,maximized_vert,maximized_horz"});
    ASSERT_TRUE(Desktop::WaitFor([&] { return State().find("MAXIMIZED_VERT") != std::string::npos; }));
    ASSERT_TRUE(platform::ShowWindowByTitle(kTitle));
    // The window must first lose both maximised states and then become the active window.
    EXPECT_TRUE(Desktop::WaitFor([&] { return State().find("MAXIMIZED") == std::string::npos; })) << State();
    EXPECT_TRUE(Desktop::WaitFor([&] {
        std::string active = desktop_.Query({"xdotool", "getactivewindow"});
        return active.substr(0, active.find('\n')) == id_;
    }));
}

INSTANTIATE_TEST_SUITE_P(Desktop, ShowWindowTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "WithWindowManager" : "WithoutWindowManager";
                         });

// ":999" names a display expected to have no server; ShowWindowByTitle must return false rather
// than end the process. The previous DISPLAY, or its absence, is restored afterwards.
TEST(ShowWindow, NoDisplayIsNotAFailureToSurvive) {
    const char* saved = getenv("DISPLAY");
    const std::string previous = saved ? saved : "";
    setenv("DISPLAY", ":999", 1);
    EXPECT_FALSE(platform::ShowWindowByTitle("Nimbrel"));
    if (saved)
        setenv("DISPLAY", previous.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}  // namespace
}  // namespace shelltest
