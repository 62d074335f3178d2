// The window's texts and helpers that need no display.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/AppVersion.h"
#include "core/ResultCode.h"
#include "ui/AboutDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramIcon.h"
#include "ui/SaveDialog.h"

namespace {

struct VersionCase {
    const char* name;
    int32_t major, minor, revision, kind;
    std::string firstLine;  // up to the build's date, which follows and closes the line
};

std::string FirstLine(const std::string& text) {
    return text.substr(1, text.find('\n', 1) - 1);
}

TEST(AboutVersionText, FormsTheVersionLineByRevisionAndKind) {
    const VersionCase cases[] = {
        {"release, revision 0: no kind word, two blanks", 1, 0, 0, 2, "Version 1.0  (Build: "},
        {"beta, revision 0", 2, 3, 0, 1, "Version 2.3 Beta (Build: "},
        {"alpha, revision 0", 0, 9, 0, 0, "Version 0.9 Alpha (Build: "},
        {"release with a revision keeps its kind", 1, 2, 5, 2, "Version 1.2 Release 5 (Build: "},
        {"unknown kind: empty", 1, 0, 3, 7, "Version 1.0  3 (Build: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = AboutVersionText(c.major, c.minor, c.revision, c.kind);
        ASSERT_EQ(text.substr(0, 1), "\n");
        EXPECT_EQ(FirstLine(text), c.firstLine + BuildDate() + ")");
        EXPECT_NE(text.find("2023"), std::string::npos);
    }
}

// The version this build ships (no settings file lies beside this test): the configured numbers
// and kind, and the day cmake took from the last commit, never a fixed date.
TEST(AboutVersionText, ShowsTheConfiguredVersionKindAndBuildDate) {
    constexpr int32_t kConfigured[4] = {NIMBREL_CONFIGURED_VERSION};
    int32_t major = -1, minor = -1, revision = -1, kind = -1;
    ASSERT_EQ(GetAppVersion(major, minor, revision, kind), 0u);
    EXPECT_EQ(major, kConfigured[0]);
    EXPECT_EQ(minor, kConfigured[1]);
    EXPECT_EQ(revision, kConfigured[2]);
    EXPECT_EQ(kind, kConfigured[3]);

    const char* const kKindWords[] = {"Alpha", "Beta", "Release"};
    ASSERT_TRUE(kind >= 0 && kind <= 2) << kind;
    std::string want = "Version " + std::to_string(major) + "." + std::to_string(minor) + " ";
    // A release of revision 0 names no kind: the blank before the parenthesis stays (two blanks).
    want += revision == 0 && kind == 2 ? "" : kKindWords[kind];
    if (revision != 0) want += " " + std::to_string(revision);
    want += std::string(" (Build: ") + NIMBREL_CONFIGURED_BUILD_DATE + ")";
    const std::string text = AboutVersionText(major, minor, revision, kind);
    EXPECT_EQ(FirstLine(text), want);
    EXPECT_EQ(text.find("Apr 18 2024"), std::string::npos);
}

TEST(ResultBox, SuccessIsTheMessageUnderTheProductName) {
    const ResultBoxText box = ResultBoxTextOf(0);
    EXPECT_TRUE(box.success);
    EXPECT_STREQ(box.caption.text(), "Nimbrel");
    EXPECT_STREQ(box.text.text(), "The operation completed successfully.");
}

TEST(ResultBox, FailureIsTheMessageFollowedDirectlyByTheWholeCode) {
    const nRet canceled = MakeResult(0x1234, kMsgCanceled, 0xABCDEF01);
    const ResultBoxText box = ResultBoxTextOf(canceled);
    EXPECT_FALSE(box.success);
    EXPECT_STREQ(box.caption.text(), "Error");
    EXPECT_STREQ(box.text.text(), "The operation was canceled.(0x12340010ABCDEF01)");
    // Index 1 reads as success but is a failure.
    EXPECT_FALSE(ResultBoxTextOf(MakeResult(1, kMsgNotCompleted, 0)).success);
}

TEST(SaveDialogTexts, PatternListNamesThePatternOnce) {
    EXPECT_EQ(ToolkitPatternList("Windows installation ISO (*.iso)#*.iso"),
              "Windows installation ISO (*.iso)");
    EXPECT_EQ(ToolkitPatternList("Images#*.iso"), "Images (*.iso)");
    EXPECT_EQ(ToolkitPatternList("All files"), "All files");
}

TEST(SaveDialogTexts, ANameWithoutExtensionGetsTheFiltersExtension) {
    struct Case {
        const char* path;
        const char* pattern;
        const char* want;
    };
    const Case cases[] = {
        {"/tmp/windows", "*.iso", "/tmp/windows.iso"},
        {"/tmp/windows.iso", "*.iso", "/tmp/windows.iso"},
        {"/tmp/windows.img", "*.iso", "/tmp/windows.img"},
        {"/tmp/my.dir/windows", "*.iso", "/tmp/my.dir/windows.iso"},
        {"/tmp/windows", "*", "/tmp/windows.OPE"},
        {"/tmp/windows", "*.*", "/tmp/windows.OPE"},
        {"/tmp/", "*.iso", "/tmp/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + std::string(" ") + c.pattern);
        EXPECT_EQ(WithDefaultExtension(c.path, c.pattern, "OPE"), c.want);
    }
}

TEST(ProgramIcon, EachSizeIsCutOutAsAOneImageIcon) {
    for (unsigned side : {48u, 32u, 16u}) {
        SCOPED_TRACE(side);
        const auto ico = ProgramIconImage(side);
        ASSERT_GT(ico.size(), 22u + 40u);
        EXPECT_EQ(ico[4], 1);  // one image
        EXPECT_EQ(ico[5], 0);
        EXPECT_EQ(ico[6], side);  // its width
        uint32_t width = 0;
        std::memcpy(&width, ico.data() + 22 + 4, 4);  // the bitmap header behind the directory
        EXPECT_EQ(width, side);
    }
}

}  // namespace
