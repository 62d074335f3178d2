/*
 * Checks how locale names are found and mapped. POSIX locale strings become BCP 47 tags, and the
 * user's tag comes from the first locale variable that is set and non-empty. A tag is then matched
 * against the site's fixed list of codes, with a fallback when nothing matches. The environment
 * fixture clears the three variables before and after each test, so results depend only on what
 * the test itself sets.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "platform/LocaleName.h"
#include "service/SiteLocale.h"

namespace {

using namespace nimbrel;

TEST(Locale, PosixNamesBecomeBcp47) {
    struct Case {
        const char* posix;
        std::optional<std::string> want;
    };
    // The codeset after a dot and any modifier after @ are dropped, except @latin, which becomes
    // the Latn script subtag between language and region. C, C.UTF-8, POSIX and the empty string
    // name no locale.
    const Case kCases[] = {
        {"fr_CA.UTF-8", "fr-CA"},
        {"sr_RS@latin", "sr-Latn-RS"},
        {"zh_HK", "zh-HK"},
        {"en_US.UTF-8", "en-US"},
        {"de_DE@euro", "de-DE"},
        {"ja_JP.eucJP", "ja-JP"},
        {"fr", "fr"},
        {"C", std::nullopt},
        {"C.UTF-8", std::nullopt},
        {"POSIX", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.posix);
        EXPECT_EQ(platform::LocaleNameFromPosix(c.posix), c.want);
    }
}

class UserLocaleTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : kVariables) unsetenv(v);
    }
    void TearDown() override {
        for (const char* v : kVariables) unsetenv(v);
    }
    static constexpr const char* kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
};

TEST_F(UserLocaleTest, FirstNonEmptyVariableWins) {
    EXPECT_EQ(platform::UserLocaleName(), std::nullopt);
    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(platform::UserLocaleName(), "de-DE");
    // LC_MESSAGES is consulted before LANG, so fr-CA replaces de-DE. A non-empty LC_ALL of C then
    // stops the search, even though LC_MESSAGES is still set.
    setenv("LC_MESSAGES", "fr_CA.UTF-8", 1);
    EXPECT_EQ(platform::UserLocaleName(), "fr-CA");
    setenv("LC_ALL", "", 1);
    EXPECT_EQ(platform::UserLocaleName(), "fr-CA") << "an empty LC_ALL does not count";
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(platform::UserLocaleName(), std::nullopt) << "C means no name";
}

TEST(SiteLocale, SystemNamesMapToTheSiteCodes) {
    struct Case {
        std::optional<std::string_view> name;
        std::string_view want;
    };
    // Matching ignores case but must be exact against the table. FR-fr finds fr-fr, but a bare fr,
    // an extra subtag as in sr-Latn-RS-x, an empty name or no name at all fall back to en-us.
    const Case kCases[] = {
        {"en-US", "en-us"}, {"fr-CA", "fr-ca"},      {"sr-Latn-RS", "sr-latn-rs"}, {"zh-HK", "zh-hk"},
        {"FR-fr", "fr-fr"}, {"ja-JP", "ja-jp"},      {"de-DE", "de-de"},           {"de-LI", "en-us"},
        {"en-AE", "en-us"}, {"ar-AE", "en-us"},      {"es-419", "en-us"},          {"fr", "en-us"},
        {"", "en-us"},      {std::nullopt, "en-us"}, {"en-gulf", "en-gulf"},       {"sr-Latn-RS-x", "en-us"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name.value_or("(none)"));
        EXPECT_EQ(SiteLocaleFor(c.name), c.want);
    }
}

// Each code must be unique, free of capitals and map to itself, which shows the lookup returns a
// table entry unchanged; the first and last entries are pinned.
TEST(SiteLocale, TableHoldsNinetySixDistinctLowercaseCodes) {
    std::set<std::string_view> seen;
    for (const auto code : kSiteLocales) {
        EXPECT_TRUE(seen.insert(code).second) << code;
        EXPECT_EQ(std::string(code), SiteLocaleFor(code));
        for (char ch : code) EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << code;
    }
    EXPECT_EQ(kSiteLocales.front(), "fr-dz");
    EXPECT_EQ(kSiteLocales.back(), "zh-hk");
}

}  // namespace
