// The hyperlink: what a click does, and where its underline is drawn.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

#include "tests/gui/GuiDriver.h"
#include "tests/gui/GuiTestApp.h"
#include "tests/support/TestSupport.h"
#include "ui/HyperLink.h"

namespace {

using namespace guitest;
using namespace testsupport;
using namespace std::chrono_literals;

// Receives the command a hyperlink without an address sends.
class Receiver : public FXObject {
    FXDECLARE(Receiver)
  public:
    enum { ID_LINK = 1 };
    int commands = 0;
    long onCommand(FXObject*, FXSelector, void*) {
        ++commands;
        return 1;
    }
};
FXDEFMAP(Receiver) ReceiverMap[] = {FXMAPFUNC(SEL_COMMAND, Receiver::ID_LINK, Receiver::onCommand)};
FXIMPLEMENT(Receiver, FXObject, ReceiverMap, ARRAYNUMBER(ReceiverMap))

class HyperLinkTest : public testing::Test {
  protected:
    FXApp* app_ = TestApp::Get();
    FXMainWindow* window_ = nullptr;
    void SetUp() override {
        window_ = new FXMainWindow(app_, "links", nullptr, nullptr, DECOR_ALL, 0, 0, 300, 100);
    }
    void TearDown() override { delete window_; }
    void Show() {
        window_->create();
        window_->show(PLACEMENT_SCREEN);
    }
    void Click(CHyperLink* link) {
        FXEvent press{};
        press.type = SEL_LEFTBUTTONPRESS;
        link->handle(link, FXSEL(SEL_LEFTBUTTONPRESS, 0), &press);
    }
};

TEST_F(HyperLinkTest, WithoutAnAddressAClickCommandsTheTargetAndTurnsRed) {
    Receiver receiver;
    auto* link = new CHyperLink(window_, "Target", "", nullptr, &receiver, Receiver::ID_LINK);
    Show();
    EXPECT_FALSE(link->isVisited());
    Click(link);
    EXPECT_EQ(receiver.commands, 1);
    EXPECT_TRUE(link->isVisited());
}

TEST_F(HyperLinkTest, WithAnAddressAClickHandsItToTheDesktopAsOneArgument) {
    // A stand-in xdg-open first on PATH records its arguments, one a line.
    TempDir bin;
    const fs::path record = bin / "args";
    WriteFile(bin / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                    record.string() + ".tmp'\nmv '" + record.string() + ".tmp' '" +
                                    record.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.path().string() + ":" + path).c_str(), 1);

    const std::string address = "https://example.invalid/a b;$(touch /tmp/x)";
    auto* link = new CHyperLink(window_, "Open", address.c_str());
    Show();
    Click(link);
    EXPECT_TRUE(link->isVisited());
    for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(10ms);
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(fs::exists(record));
    EXPECT_EQ(ReadFile(record), address + "\n");
}

TEST_F(HyperLinkTest, AnAddressTooLongForTheBufferOpensNothing) {
    auto* link = new CHyperLink(window_, "Long", std::string(300, 'a').c_str());
    Show();
    FXEvent press{};
    EXPECT_EQ(link->handle(link, FXSEL(SEL_LEFTBUTTONPRESS, 0), &press), 0);
    EXPECT_FALSE(link->isVisited());
}

// The colour of every pixel of a window, read back from the X server.
std::vector<FXColor> Grab(FXWindow* w) {
    auto* display = static_cast<Display*>(w->getApp()->getDisplay());
    XImage* image = XGetImage(display, w->id(), 0, 0, w->getWidth(), w->getHeight(), AllPlanes, ZPixmap);
    std::vector<FXColor> pixels;
    if (!image) return pixels;
    for (int y = 0; y < w->getHeight(); ++y)
        for (int x = 0; x < w->getWidth(); ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            pixels.push_back(FXRGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        }
    XDestroyImage(image);
    return pixels;
}

TEST_F(HyperLinkTest, TheUnderlineSpansExactlyTheTextInBlue) {
    auto* link = new CHyperLink(window_, "Underlined", "https://example.invalid/", nullptr, nullptr, 0,
                                LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, 0, 0, 200, 30);
    link->setBackColor(FXRGB(255, 255, 255));
    Show();
    std::vector<FXColor> pixels;
    RunScenario(app_, [&](GuiDriver& gui) {
        std::this_thread::sleep_for(200ms);
        pixels = gui.Call([&] {
            link->update();
            app_->repaint();
            app_->flush(TRUE);
            return Grab(link);
        });
    });
    ASSERT_EQ(pixels.size(), 200u * 30u);
    FXFont* font = link->getFont();
    const int textWidth = font->getTextWidth(FXString("Underlined"));
    const int textY = (30 - font->getTextHeight(FXString("Underlined"))) / 2;
    const int lineY = textY + font->getFontAscent() + 1;
    const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 200 + x]; };
    for (int x = 2; x < 2 + textWidth; ++x) EXPECT_EQ(at(x, lineY), FXRGB(0, 0, 255)) << x;
    EXPECT_EQ(at(1, lineY), FXRGB(255, 255, 255));
    EXPECT_EQ(at(2 + textWidth, lineY), FXRGB(255, 255, 255));
    EXPECT_EQ(at(2, lineY + 1), FXRGB(255, 255, 255));
}

}  // namespace
