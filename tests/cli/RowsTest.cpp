/*
 * Tests the table helpers behind the listing commands. PrintRows writes edition, language and link
 * rows either as tab-separated lines or as one JSON array. EditionRows and LinkRows turn UTF-16
 * records into UTF-8 rows. ChooseEdition, ChooseLanguage and ChooseLink pick one row by an
 * optional user choice, or fall back to a default index. Printed routes output through a
 * CapturedFile, so each expected text is compared byte for byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/Rows.h"
#include "tests/cli/CapturedFile.h"

namespace {

using namespace nimbrel;

template <typename Row>
std::string Printed(const std::vector<Row>& rows, bool json) {
    const CapturedFile out;
    PrintRows(out.get(), std::span<const Row>(rows), json);
    return out.Text();
}

// Shared rows. The fourth field marks the preferred language, which plain output shows as a
// trailing '*'. The last name holds non-ASCII UTF-8 bytes, which must pass through both outputs
// unchanged.
const std::vector<LanguageRow> kLanguages = {
    {"1", "Arabic", "Arabic", false},
    {"2", "English International", "English International", false},
    {"3", "English", "English (United States)", true},
    {"4", "Japanese", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", false},
};

// A tab ends every field but the last. An empty last field (not preferred, or no digest) still
// leaves its tab, so each row type keeps a fixed column count.
TEST(Rows, PlainOutputIsTabSeparated) {
    EXPECT_EQ(Printed(std::vector<EditionRow>{{"3113", "Windows 11 (multi-edition ISO)"}}, false),
              "3113\tWindows 11 (multi-edition ISO)\n");
    EXPECT_EQ(Printed(std::vector<LanguageRow>{kLanguages[2], kLanguages[0]}, false),
              "3\tEnglish\tEnglish (United States)\t*\n1\tArabic\tArabic\t\n");
    EXPECT_EQ(Printed(std::vector<LinkRow>{{"64", "https://h/a.iso?t=1&e=2"}}, false),
              "64\thttps://h/a.iso?t=1&e=2\t\n");
    EXPECT_EQ(Printed(std::vector<LinkRow>{{"arm64", "https://h/b.iso", "0a1b"}}, false),
              "arm64\thttps://h/b.iso\t0a1b\n");
}

TEST(Rows, JsonOutputIsEscaped) {
    EXPECT_EQ(Printed(std::vector<EditionRow>{{"1", "say \"hi\"\\ \t\x01"}, {"2", "b"}}, true),
              "[{\"id\":\"1\",\"name\":\"say \\\"hi\\\"\\\\ \\t\\u0001\"},{\"id\":\"2\",\"name\":\"b\"}]\n");
    EXPECT_EQ(
        Printed(std::vector<LanguageRow>{kLanguages[3], kLanguages[2]}, true),
        "[{\"id\":\"4\",\"language\":\"Japanese\",\"name\":\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\","
        "\"preferred\":false},{\"id\":\"3\",\"language\":\"English\",\"name\":\"English (United States)\","
        "\"preferred\":true}]\n");
    // An empty list still prints a valid, empty JSON array.
    EXPECT_EQ(Printed(std::vector<LinkRow>{}, true), "[]\n");
    // A link without a digest gets JSON null, not an empty string.
    EXPECT_EQ(Printed(std::vector<LinkRow>{{"64", "u64", "0a1b"}, {"32", "u32"}}, true),
              "[{\"arch\":\"64\",\"url\":\"u64\",\"sha256\":\"0a1b\"},"
              "{\"arch\":\"32\",\"url\":\"u32\",\"sha256\":null}]\n");
}

// Plain output turns each tab, CR and LF into one space, so a value cannot break columns or rows;
// "\r\n" becomes two spaces.
TEST(Rows, TabsAndLineBreaksInNamesBecomeSpaces) {
    EXPECT_EQ(Printed(std::vector<EditionRow>{{"1\t2", "Windows\t11\r\nHome"}}, false),
              "1 2\tWindows 11  Home\n");
    EXPECT_EQ(Printed(std::vector<LanguageRow>{{"3", "Eng\nlish", "A\tB", true}}, false),
              "3\tEng lish\tA B\t*\n");
    // JSON keeps them, escaped.
    EXPECT_EQ(Printed(std::vector<EditionRow>{{"1", "a\tb"}}, true), "[{\"id\":\"1\",\"name\":\"a\\tb\"}]\n");
}

TEST(Rows, WithoutAChoiceTheDefaultIsTaken) {
    const std::vector<EditionRow> editions = {{"1", "a"}, {"2", "b"}, {"3", "c"}};
    // With no choice, the default index comes back as given; an empty list has nothing to default
    // to and gives a UsageError.
    EXPECT_EQ(std::get<size_t>(ChooseEdition(editions, std::nullopt, 0)), 0u);
    EXPECT_EQ(std::get<size_t>(ChooseEdition(editions, std::nullopt, 2)), 2u);
    EXPECT_EQ(std::get<size_t>(ChooseLanguage(kLanguages, std::nullopt, 2)), 2u);
    const std::vector<LinkRow> links = {{"32", "u32"}, {"64", "u64"}};
    EXPECT_EQ(std::get<size_t>(ChooseLink(links, std::nullopt, 0)), 0u);
    EXPECT_TRUE(std::holds_alternative<UsageError>(ChooseEdition({}, std::nullopt, 0)));
}

TEST(Rows, RecordsBecomeUtf8Rows) {
    EditionRecord edition{};
    // The record is value-initialised, so its fixed UTF-16 arrays are zero past the copied text,
    // and the rows come out as just that text.
    std::ranges::copy(std::u16string_view(u"3113"), edition.id);
    std::ranges::copy(std::u16string_view(u"Windows 11 \u00e9"), edition.name);
    const auto editions = EditionRows(std::span(&edition, 1));
    ASSERT_EQ(editions.size(), 1u);
    EXPECT_EQ(editions[0].id, "3113");
    // U+00E9 becomes the two UTF-8 bytes C3 A9.
    EXPECT_EQ(editions[0].name, "Windows 11 \xC3\xA9");
    LinkRecord link{};
    link.is64Bit = 0;
    std::ranges::copy(std::u16string_view(u"https://h/x32.iso"), link.url);
    // With is64Bit 0 the arch is "32", with 1 it is "64", and under version index 3 it is "arm64".
    EXPECT_EQ(LinkRows(std::span(&link, 1), 1)[0].arch, "32");
    link.is64Bit = 1;
    EXPECT_EQ(LinkRows(std::span(&link, 1), 2)[0].arch, "64");
    EXPECT_EQ(LinkRows(std::span(&link, 1), /*Windows 11 for Arm64*/ 3)[0].arch, "arm64");
    // Without a published-digest list the sha256 field is empty.
    EXPECT_EQ(LinkRows(std::span(&link, 1), 2)[0].sha256, "");
}

TEST(Rows, LinkRowsCarryThePublishedSha256InLowerCaseHex) {
    const std::vector<LinkRecord> links(3);
    Sha256Bytes digest{};
    // Byte i is i*8+0x0A: 0x0A, 0x12, 0x1A and so on up to 0xFA at i=30. At i=31, 258 wraps to
    // 0x02 in uint8_t, giving the hex's last byte.
    for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(i * 8 + 0xA);
    const std::string hex = "0a121a222a323a424a525a626a727a828a929aa2aab2bac2cad2dae2eaf2fa02";
    EXPECT_EQ(DigestHex(digest), hex);
    // The second link has none published; the third lies beyond what was handed in.
    const std::vector<std::optional<Sha256Bytes>> published = {digest, std::nullopt};
    // Two published entries for three links: indexes past the list get an empty digest, the same
    // as a nullopt entry.
    const auto rows = LinkRows(links, 2, published);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].sha256, hex);
    EXPECT_EQ(rows[1].sha256, "");
    EXPECT_EQ(rows[2].sha256, "");
}

TEST(Rows, ExplicitChoices) {
    const std::vector<EditionRow> editions = {{"1", "a"}, {"2", "b"}};
    // An edition is chosen by its id and yields its index in the list.
    EXPECT_EQ(std::get<size_t>(ChooseEdition(editions, "1", 0)), 0u);
    EXPECT_EQ(std::get<size_t>(ChooseLanguage(kLanguages, "English International", 0)), 1u);
    // Matching ignores case but needs the whole name, so "english" picks English (index 2), not
    // English International.
    EXPECT_EQ(std::get<size_t>(ChooseLanguage(kLanguages, "english", 0)), 2u);
    // A language can also be chosen by id: "4" is the fourth row.
    EXPECT_EQ(std::get<size_t>(ChooseLanguage(kLanguages, "4", 0)), 3u);
    const std::vector<LinkRow> links = {{"32", "u32"}, {"64", "u64"}};
    EXPECT_EQ(std::get<size_t>(ChooseLink(links, "64", 0)), 1u);
}

TEST(Rows, UnknownChoicesListWhatIsAvailable) {
    const std::vector<EditionRow> editions = {{"101", "Windows 10"}, {"102", "Windows 10 N"}};
    const auto edition = ChooseEdition(editions, "999", 0);
    ASSERT_TRUE(std::holds_alternative<UsageError>(edition));
    // An unknown choice gives a UsageError whose message lists what is available, editions in
    // their plain row form.
    EXPECT_NE(std::get<UsageError>(edition).message.find("101\tWindows 10\n"), std::string::npos);
    EXPECT_NE(std::get<UsageError>(edition).message.find("102\tWindows 10 N\n"), std::string::npos);

    const auto language = ChooseLanguage(kLanguages, "Klingon", 0);
    ASSERT_TRUE(std::holds_alternative<UsageError>(language));
    EXPECT_NE(std::get<UsageError>(language).message.find("English International"), std::string::npos);

    const auto link = ChooseLink(std::vector<LinkRow>{{"64", "u"}}, "32", 0);
    ASSERT_TRUE(std::holds_alternative<UsageError>(link));
    // Only the "64" link exists, so asking for "32" fails and names "64".
    EXPECT_NE(std::get<UsageError>(link).message.find("64"), std::string::npos);
}

}  // namespace
