// The window's texts and helpers that need no display.
#include <gtest/gtest.h>

#include <cstring>

#include "core/ResultCode.h"
#include "ui/AboutDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramIcon.h"
#include "ui/SaveDialog.h"

namespace {

struct VersionCase {
    const char* name;
    int32_t major, minor, revision, kind;
    const char* firstLine;
};

TEST(AboutVersionText, FormsTheVersionLineByRevisionAndKind) {
    const VersionCase cases[] = {
        {"release, revision 0: no kind word, two blanks", 1, 0, 0, 2, "Version 1.0  (Build: Apr 18 2024)"},
        {"beta, revision 0", 2, 3, 0, 1, "Version 2.3 Beta (Build: Apr 18 2024)"},
        {"alpha, revision 0", 0, 9, 0, 0, "Version 0.9 Alpha (Build: Apr 18 2024)"},
        {"release with a revision keeps its kind", 1, 2, 5, 2, "Version 1.2 Release 5 (Build: Apr 18 2024)"},
        {"unknown kind: empty", 1, 0, 3, 7, "Version 1.0  3 (Build: Apr 18 2024)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = AboutVersionText(c.major, c.minor, c.revision, c.kind);
        ASSERT_EQ(text.substr(0, 1), "\n");
        EXPECT_EQ(text.substr(1, text.find('\n', 1) - 1), c.firstLine);
        EXPECT_NE(text.find("2023"), std::string::npos);
    }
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
