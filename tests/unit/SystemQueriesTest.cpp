// The system queries that read the same on every system: the executable's directory, the version,
// GUIDs. The registry's are in RegistryStoreTest.cpp (the stand-in store) and RegistryWin32Test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include "core/AppVersion.h"
#include "core/FilePublic.h"
#include "core/Guid.h"
#include "tests/unit/TestSystem.h"

namespace {

using testsystem::ExecutableDirectory;

// Copies each UTF-16 unit into one char, so only ASCII text comes out as written, which covers the
// GUID strings checked below.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text != u'\0'; ++text) out.push_back(static_cast<char>(*text));
    return out;
}

TEST(ModuleDirectory, IsTheExecutablesDirectoryWithoutTrailingSeparator) {
    char16_t buffer[kMaxPath] = {};
    // Success is compared as the raw return 0, while failures are read through MessageIndexOf to
    // get their message index.
    ASSERT_EQ(GetModuleDirectory(buffer, kMaxPath), 0u);
    EXPECT_EQ(std::u16string(buffer), ExecutableDirectory().u16string());

    // A buffer exactly as long as the directory has no room for the terminator and fails as too
    // small; one unit more fits. For example, a 10-unit directory needs 11.
    const auto length = ExecutableDirectory().u16string().size();
    EXPECT_EQ(MessageIndexOf(GetModuleDirectory(buffer, static_cast<uint32_t>(length))), kMsgBufferTooSmall);
    EXPECT_EQ(GetModuleDirectory(buffer, static_cast<uint32_t>(length + 1)), 0u);
    EXPECT_EQ(MessageIndexOf(GetModuleDirectory(nullptr, kMaxPath)), kMsgInvalidParameter);
}

// The fixture writes Nimbrel.ini beside the test executable, where the cases below expect
// GetAppVersion to read it. TearDown deletes it so no later test sees a leftover file.
class AppVersionTest : public testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove(Settings()); }
    static std::filesystem::path Settings() { return ExecutableDirectory() / "Nimbrel.ini"; }
    static void WriteSettings(const std::string& text) { std::ofstream(Settings()) << text; }
};

// What cmake was told: the project's major, minor and patch and the kind of build.
constexpr int kConfigured[4] = {NIMBREL_CONFIGURED_VERSION};

// Each case writes its settings text, or none, and expects a message index, plus the four numbers
// on success only. With no file, or with Version outside [Settings], the configured version is the
// result. A two-part version is an invalid string, and an empty value is a system failure.
TEST_F(AppVersionTest, ReadsTheVersionOrItsDefault) {
    struct Case {
        const char* settings;  // null: no settings file
        uint16_t index;
        int want[4];
    };
    const Case kCases[] = {
        {nullptr, kMsgSuccess, {kConfigured[0], kConfigured[1], kConfigured[2], kConfigured[3]}},
        {"[Settings]\nVersion=3.1.0.7\n", kMsgSuccess, {3, 1, 0, 7}},
        {"[Settings]\nVersion=2.5\n", kMsgInvalidString, {}},
        {"[Settings]\nVersion=\n", kMsgSystemApi, {}},
        {"[Other]\nVersion=9.9.9.9\n",
         kMsgSuccess,
         {kConfigured[0], kConfigured[1], kConfigured[2], kConfigured[3]}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.settings ? c.settings : "(no file)");
        // The file is removed before each case because TearDown runs only once, after the whole
        // loop.
        std::filesystem::remove(Settings());
        if (c.settings) WriteSettings(c.settings);
        // Every slot starts at -1, so any number the call leaves unset shows as a mismatch.
        int v[4] = {-1, -1, -1, -1};
        const nRet r = GetAppVersion(v[0], v[1], v[2], v[3]);
        EXPECT_EQ(MessageIndexOf(r), c.index);
        if (c.index == kMsgSuccess) {
            EXPECT_EQ(v[0], c.want[0]);
            EXPECT_EQ(v[1], c.want[1]);
            EXPECT_EQ(v[2], c.want[2]);
            EXPECT_EQ(v[3], c.want[3]);
        }
    }
}

TEST(BuildVersion, IsTheConfiguredVersion) {
    char want[64];
    std::snprintf(want, sizeof want, "%d.%d.%d.%d", kConfigured[0], kConfigured[1], kConfigured[2],
                  kConfigured[3]);
    EXPECT_STREQ(ConfiguredAppVersion(), want);
}

// C's __DATE__ form of a moment, in UTC: "Apr 18 2024", "Apr  8 2024".
std::string DateMacroForm(std::time_t seconds) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // floor to days drops the time of day, so 23:59:59 on the 8th still gives day 8. month()
    // counts from 1, hence the -1 when indexing kMonths.
    const std::chrono::year_month_day day{
        std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{std::chrono::seconds{seconds}})};
    char text[16];
    // %2u pads a one-digit day with a space, which gives the two spaces in "Apr  8 2024".
    std::snprintf(text, sizeof text, "%s %2u %d", kMonths[static_cast<unsigned>(day.month()) - 1],
                  static_cast<unsigned>(day.day()), static_cast<int>(day.year()));
    return text;
}

TEST(BuildVersion, TheBuildDateIsTheConfiguredMomentWrittenAsDateMacroDoes) {
    // The moment cmake took: the last commit's time or SOURCE_DATE_EPOCH.
    const std::time_t configured = NIMBREL_CONFIGURED_BUILD_SECONDS;
    EXPECT_EQ(BuildDate(), DateMacroForm(configured));
    // The pattern lets the day begin with a space, 1, 2 or 3, which matches that padding.
    EXPECT_TRUE(std::regex_match(
        BuildDate(), std::regex(R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\d \d{4})")))
        << BuildDate();
    // The form itself, on days of one and two digits.
    EXPECT_EQ(DateMacroForm(1713398400), "Apr 18 2024");  // 2024-04-18 00:00 UTC
    EXPECT_EQ(DateMacroForm(1712620799), "Apr  8 2024");  // 2024-04-08 23:59:59 UTC
}

// The formatted GUID has 32 hex digits, four dashes and two braces, 38 characters in all, so it
// needs 39 units with the terminator and 38 is refused. The last argument picks upper- or
// lower-case hex.
TEST(GuidTest, FormatNeedsThirtyNineUnitsAndHonoursTheCase) {
    const platform::Guid guid{0x0123ABCD, 0x45EF, 0x6789, {0xAB, 0xCD, 0x01, 0x23, 0x45, 0x67, 0x89, 0xEF}};
    char16_t buffer[64] = {};
    EXPECT_EQ(MessageIndexOf(FormatGuid(guid, buffer, 38, true)), kMsgInvalidParameter);
    EXPECT_EQ(MessageIndexOf(FormatGuid(guid, nullptr, 39, true)), kMsgInvalidParameter);
    ASSERT_EQ(FormatGuid(guid, buffer, 39, true), 0u);
    EXPECT_EQ(Narrow(buffer), "{0123ABCD-45EF-6789-ABCD-0123456789EF}");
    ASSERT_EQ(FormatGuid(guid, buffer, 39, false), 0u);
    EXPECT_EQ(Narrow(buffer), "{0123abcd-45ef-6789-abcd-0123456789ef}");
}

// The text form needs the same 39 units. The pattern wants upper-case hex, a 4 at the start of the
// third group, and 8, 9, A or B at the start of the fourth.
TEST(GuidTest, CreateGivesFreshVersionFourGuids) {
    platform::Guid a, b;
    char16_t text[39] = {};
    EXPECT_EQ(MessageIndexOf(CreateGuid(&a, text, 38)), kMsgInvalidParameter);
    ASSERT_EQ(CreateGuid(&a, text, 39), 0u);
    ASSERT_EQ(CreateGuid(&b), 0u);
    EXPECT_TRUE(std::regex_match(
        Narrow(text),
        std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})")))
        << Narrow(text);
    // Two GUIDs created one after the other are expected to differ already in their first field.
    EXPECT_NE(a.data1, b.data1);
}

}  // namespace
