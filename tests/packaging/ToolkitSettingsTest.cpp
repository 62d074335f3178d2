// The toolkit's per-user settings live under the XDG config home, never in ~/.foxrc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/OrrinApp.h"
#include "app/ToolkitSettings.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;

class ToolkitSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("HOME", home_.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    }
    std::filesystem::path File() const { return config_ / "NimbrelTest" / "Nimbrel"; }

    TempDir home_;
    TempDir config_;
};

TEST_F(ToolkitSettings, ChangesGoUnderTheConfigHomeAndComeBack) {
    {
        OrrinApp app("Nimbrel", "NimbrelTest");
        EXPECT_EQ(ToolkitSettingsFile(app), File().string());
        app.reg().writeStringEntry("File Dialog", "directory", "/srv/images");
        app.exit(0);  // as the main window quits
    }
    ASSERT_TRUE(std::filesystem::exists(File()));
    EXPECT_FALSE(std::filesystem::exists(home_ / ".foxrc")) << "the toolkit wrote its own file too";

    FXApp again("Nimbrel", "NimbrelTest");
    LoadToolkitSettings(again);
    EXPECT_STREQ(again.reg().readStringEntry("File Dialog", "directory", ""), "/srv/images");
    EXPECT_FALSE(again.reg().isModified()) << "reading is no change";
}

TEST_F(ToolkitSettings, NothingChangedWritesNothing) {
    OrrinApp app("Nimbrel", "NimbrelTest");
    app.exit(0);
    EXPECT_FALSE(std::filesystem::exists(config_ / "NimbrelTest"));
    EXPECT_FALSE(std::filesystem::exists(home_ / ".foxrc"));
}

// A relative XDG_CONFIG_HOME is not valid: ~/.config is used.
TEST_F(ToolkitSettings, RelativeConfigHomeFallsBackToDotConfig) {
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    FXApp app("Nimbrel", "NimbrelTest");
    EXPECT_EQ(ToolkitSettingsFile(app), (home_ / ".config" / "NimbrelTest" / "Nimbrel").string());
    app.reg().writeIntEntry("File Dialog", "width", 640);
    SaveToolkitSettings(app);
    EXPECT_TRUE(std::filesystem::exists(home_ / ".config" / "NimbrelTest" / "Nimbrel"));
    EXPECT_FALSE(app.reg().isModified());
}

// An unwritable config folder loses this run's settings but neither fails nor falls back to ~/.foxrc.
TEST_F(ToolkitSettings, UnwritableConfigHomeWritesNowhere) {
    setenv("XDG_CONFIG_HOME", "/proc/nimbrel-no-such-folder", 1);
    OrrinApp app("Nimbrel", "NimbrelTest");
    app.reg().writeIntEntry("File Dialog", "width", 640);
    app.exit(0);
    EXPECT_FALSE(std::filesystem::exists(home_ / ".foxrc"));
}

}  // namespace
