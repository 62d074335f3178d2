// Which entries a walk takes where the user made no choice (the window's and the tool's defaults),
// and the names and architectures both faces show.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "service/RoadTexts.h"
#include "service/SiteRoad.h"

namespace {

using nimbrel::ToolDefaults;
using nimbrel::WindowDefaults;

// Records are zeroed and only the preferred flag varies, one record per flag in order.
std::vector<SkuRecord> Skus(std::initializer_list<bool> preferred) {
    std::vector<SkuRecord> skus;
    for (const bool p : preferred) {
        SkuRecord sku{};
        sku.preferred = p;
        skus.push_back(sku);
    }
    return skus;
}

TEST(RoadDefaults, WindowTakesTheLastEditionAndThePreferredLanguage) {
    const std::vector<EditionRecord> editions(3);
    const auto skus = Skus({false, false, true, false});
    // Three editions and the preferred SKU at index 2 of four: the window picks edition 2, the
    // last, language 2 and link 0.
    const auto chosen = WindowDefaults(editions, skus);
    EXPECT_EQ(chosen.edition, 2u);
    EXPECT_EQ(chosen.language, 2u);
    EXPECT_EQ(chosen.link, 0u);
}

TEST(RoadDefaults, ToolTakesTheFirstEditionAndOtherwiseAsTheWindow) {
    const std::vector<EditionRecord> editions(2);
    const auto skus = Skus({false, true});
    // Two editions and the preferred SKU at index 1: the tool picks edition 0 and language 1.
    const auto chosen = ToolDefaults(editions, skus);
    EXPECT_EQ(chosen.edition, 0u);
    EXPECT_EQ(chosen.language, 1u);
    EXPECT_EQ(chosen.link, 0u);
}

TEST(RoadDefaults, WithoutAPreferredLanguageTheFirstIsTaken) {
    const auto skus = Skus({false, false});
    // With no SKU preferred, both fall back to index 0; the edition list is empty here and plays
    // no part in the language.
    EXPECT_EQ(WindowDefaults({}, skus).language, 0u);
    EXPECT_EQ(ToolDefaults({}, skus).language, 0u);
    // Lists not loaded yet give the first entry.
    EXPECT_EQ(WindowDefaults({}, {}).edition, 0u);
}

TEST(RoadTexts, EachVersionHasItsName) {
    struct Case {
        int32_t index;
        const char* name;
    };
    // Indexes 0 to 3 name the versions; -1 and 4 give an empty string, not a null pointer, since
    // EXPECT_STREQ tells the two apart.
    constexpr Case kCases[] = {{-1, ""},          {0, "Windows 8.1"},      {1, "Windows 10"},
                               {2, "Windows 11"}, {3, "Windows 11 Arm64"}, {4, ""}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        EXPECT_STREQ(nimbrel::VersionName(c.index), c.name);
    }
}

TEST(RoadTexts, NothingToAddBeforeAWalk) {
    // A road to a loopback address that is never walked; before any walk both parts of the failure
    // note are empty.
    const nimbrel::SiteRoad road({.siteHost = "127.0.0.1:1"});
    const auto note = nimbrel::FailureNoteOf(road, nimbrel::AsWritten);
    EXPECT_EQ(note.lead, "");
    EXPECT_EQ(note.siteWords, "");
}

TEST(Architecture, TheArm64PageDecidesElseTheLink) {
    using nimbrel::Architecture;
    struct Case {
        const char* name;
        int32_t is64Bit;
        int32_t version;
        Architecture want;
    };
    // Version 3 gives Arm64 whatever the link's flag says; the other versions take 32 or 64 bits
    // from is64Bit.
    constexpr Case kCases[] = {
        {"32-bit link of Windows 10", 0, 1, Architecture::k32Bit},
        {"64-bit link of Windows 10", 1, 1, Architecture::k64Bit},
        {"64-bit link of Windows 11", 1, 2, Architecture::k64Bit},
        {"link of Windows 11 for Arm64", 1, 3, Architecture::kArm64},
        {"any link of Windows 11 for Arm64", 0, 3, Architecture::kArm64},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LinkRecord link{};
        link.is64Bit = c.is64Bit;
        EXPECT_EQ(nimbrel::ArchitectureOf(link, c.version), c.want);
    }
}

TEST(SiteRoad, StepsOutsideTheListsAreRefusedWithoutARequest) {
    nimbrel::SiteRoad road({.siteHost = "127.0.0.1:1"});
    // No editions are loaded, so index 0 lies outside the empty list and both loads end with
    // kMsgInvalidParameter.
    EXPECT_EQ(MessageIndexOf(road.LoadLanguages(0)), kMsgInvalidParameter);
    EXPECT_EQ(MessageIndexOf(road.LoadLinks(0)), kMsgInvalidParameter);
    EXPECT_TRUE(road.Editions().empty());
}

// The published digests a link takes: its language's row (by the list's name first, then by the
// display name) of its own architecture.
TEST(PublishedSha256For, MatchesLanguageAndArchitecture) {
    using nimbrel::Architecture;
    // Each row's digest is filled with its mark, so digest[0] tells which row was chosen.
    const auto row = [](const char* language, Architecture arch, uint8_t mark) {
        nimbrel::Sha256TableRow r{.language = language, .arch = arch};
        r.digest.fill(mark);
        return r;
    };
    const std::vector<nimbrel::Sha256TableRow> table = {
        row("English (United Kingdom)", Architecture::k64Bit, 1),
        row("English", Architecture::k64Bit, 2),
        row("English", Architecture::k32Bit, 3),
        row("Chinese (Simplified)", Architecture::k64Bit, 4),
        row("Japanese", Architecture::kArm64, 5),
        row("English (United States)", Architecture::kArm64, 6),
    };
    const auto sku = [](const char16_t* language, const char16_t* display) {
        SkuRecord s{};
        std::copy_n(language, std::char_traits<char16_t>::length(language), s.language);
        std::copy_n(display, std::char_traits<char16_t>::length(display), s.displayName);
        return s;
    };
    struct Case {
        const char* name;
        SkuRecord sku;
        Architecture arch;
        std::optional<uint8_t> want;
    };
    // Traces: English with 64 or 32 bits takes rows 2 or 3 by the list name; English International
    // matches the table's English (United Kingdom) and gives 1 although its display name English
    // would give 2; Chinese Simplified matches Chinese (Simplified) but has no 32-bit row;
    // Englisch matches nothing, so the display name English (United States) finds the Arm64 row 6;
    // Korean has no row.
    const Case cases[] = {
        {"list name, 64-bit", sku(u"English", u"English (United States)"), Architecture::k64Bit, 2},
        {"list name, 32-bit", sku(u"English", u"English (United States)"), Architecture::k32Bit, 3},
        {"the table's own name", sku(u"English International", u"English International"),
         Architecture::k64Bit, 1},
        {"without parentheses", sku(u"Chinese Simplified", u"中文(简体)"), Architecture::k64Bit, 4},
        {"no row of that architecture", sku(u"Chinese Simplified", u"中文(简体)"), Architecture::k32Bit,
         std::nullopt},
        {"Arm64", sku(u"Japanese", u"日本語"), Architecture::kArm64, 5},
        {"display name as second chance", sku(u"Englisch", u"English (United States)"), Architecture::kArm64,
         6},
        {"list name before display name", sku(u"English International", u"English"), Architecture::k64Bit, 1},
        {"no row for the language", sku(u"Korean", u"Korean"), Architecture::k64Bit, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto digest = nimbrel::PublishedSha256For(table, c.sku, c.arch);
        ASSERT_EQ(digest.has_value(), c.want.has_value());
        if (digest) {
            EXPECT_EQ((*digest)[0], *c.want);
        }
    }
    // An empty table gives no digest.
    EXPECT_FALSE(nimbrel::PublishedSha256For({}, sku(u"English", u"English"), Architecture::k64Bit));
}

}  // namespace
