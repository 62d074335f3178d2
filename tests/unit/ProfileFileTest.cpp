/*
 * Tests reading string and integer values from an INI-style profile file. A per-process temporary
 * file holds a comment line, padded and empty values, a value with trailing letters, a negative
 * value, a quoted value and a lower-case section name. Each lookup opens the file by path, and a
 * path with .none appended stands for a file that does not exist.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/ProfileFile.h"
#include "tests/unit/TestSystem.h"

namespace {

class ProfileFileTest : public testing::Test {
  protected:
    void SetUp() override {
        path_ = (std::filesystem::temp_directory_path() /
                 ("nimbrel-ini-" + std::to_string(testsystem::ProcessId())))
                    .string();
        std::ofstream(path_)
            << "; comment\n[Settings]\n Version = 3.1.0.7 \nEmpty=\nCount=12abc\nNegative=-3\n"
               "Quoted=\"a b\"\n[language0]\nCode=1031\n";
    }
    void TearDown() override { std::remove(path_.c_str()); }
    std::string path_;
};

TEST_F(ProfileFileTest, StringsComeWithTheirCountOrTheDefault) {
    struct Case {
        const char *section, *key, *defaultValue;
        size_t size;
        std::string want;
    };
    // Section and key names match in any case, surrounding spaces and quotes are removed from
    // values, and a missing section or key yields the default while an empty value yields "".
    const Case kCases[] = {
        {"Settings", "Version", "1.0.0.0", 20, "3.1.0.7"},
        {"SETTINGS", "version", "1.0.0.0", 20, "3.1.0.7"},
        {"Settings", "Missing", "1.0.0.0", 20, "1.0.0.0"},
        {"Nowhere", "Version", "dflt", 20, "dflt"},
        {"Settings", "Empty", "1.0.0.0", 20, ""},
        {"Settings", "Version", "", 4, "3.1"},
        {"Settings", "Quoted", "", 20, "a b"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        // Prefilling with # shows that a terminator is written. The return value counts the
        // characters copied without it, so a size of 4 yields 3 and the text 3.1.
        std::vector<char> out(c.size, '#');
        EXPECT_EQ(platform::ReadProfileString(path_, c.section, c.key, c.defaultValue, out), c.want.size());
        EXPECT_STREQ(out.data(), c.want.c_str());
    }
}

TEST_F(ProfileFileTest, MissingFileGivesDefaults) {
    char out[8];
    EXPECT_EQ(platform::ReadProfileString(path_ + ".none", "Settings", "Version", "1.0", out), 3u);
    EXPECT_STREQ(out, "1.0");
    EXPECT_EQ(platform::ReadProfileInt(path_ + ".none", "Settings", "Count", 7), 7);
}

TEST_F(ProfileFileTest, IntegersReadLeadingDigits) {
    EXPECT_EQ(platform::ReadProfileInt(path_, "Settings", "Count", 0), 12);
    EXPECT_EQ(platform::ReadProfileInt(path_, "Settings", "Negative", 0), -3);
    EXPECT_EQ(platform::ReadProfileInt(path_, "Settings", "Version", 0), 3);
    // Unlike a missing key, an empty value reads as 0 rather than the default 5.
    EXPECT_EQ(platform::ReadProfileInt(path_, "Settings", "Empty", 5), 0);
    EXPECT_EQ(platform::ReadProfileInt(path_, "Language0", "Code", 0), 1031);
}

}  // namespace
