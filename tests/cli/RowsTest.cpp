#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/Rows.h"

namespace {

template <typename Row>
std::string Printed(const std::vector<Row>& rows, bool json) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    PrintRows(out, std::span<const Row>(rows), json);
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
}

const std::vector<LanguageRow> kLanguages = {
    {"1", "Arabic", "Arabic", false},
    {"2", "English International", "English International", false},
    {"3", "English", "English (United States)", true},
    {"4", "Japanese", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", false},
};

TEST(Rows, PlainOutputIsTabSeparated) {
    EXPECT_EQ(Printed(std::vector<EditionRow>{{"3113", "Windows 11 (multi-edition ISO)"}}, false),
              "3113\tWindows 11 (multi-edition ISO)\n");
    EXPECT_EQ(Printed(std::vector<LanguageRow>{kLanguages[2], kLanguages[0]}, false),
              "3\tEnglish\tEnglish (United States)\t*\n1\tArabic\tArabic\t\n");
    EXPECT_EQ(Printed(std::vector<LinkRow>{{"64", "https://h/a.iso?t=1&e=2"}}, false),
              "64\thttps://h/a.iso?t=1&e=2\n");
}

TEST(Rows, JsonOutputIsEscaped) {
    EXPECT_EQ(Printed(std::vector<EditionRow>{{"1", "say \"hi\"\\ \t\x01"}, {"2", "b"}}, true),
              "[{\"id\":\"1\",\"name\":\"say \\\"hi\\\"\\\\ \\t\\u0001\"},{\"id\":\"2\",\"name\":\"b\"}]\n");
    EXPECT_EQ(
        Printed(std::vector<LanguageRow>{kLanguages[3], kLanguages[2]}, true),
        "[{\"id\":\"4\",\"language\":\"Japanese\",\"name\":\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\","
        "\"preferred\":false},{\"id\":\"3\",\"language\":\"English\",\"name\":\"English (United States)\","
        "\"preferred\":true}]\n");
    EXPECT_EQ(Printed(std::vector<LinkRow>{}, true), "[]\n");
}

TEST(Rows, DefaultChoicesFollowTheWindow) {
    const std::vector<EditionRow> editions = {{"1", "a"}, {"2", "b"}, {"3", "c"}};
    EXPECT_EQ(std::get<size_t>(ChooseEdition(editions, std::nullopt)), 2u);
    EXPECT_EQ(std::get<size_t>(ChooseLanguage(kLanguages, std::nullopt)), 2u);
    const std::vector<LanguageRow> nonePreferred = {kLanguages[0], kLanguages[1]};
    EXPECT_EQ(std::get<size_t>(ChooseLanguage(nonePreferred, std::nullopt)), 0u);
    const std::vector<LinkRow> links = {{"32", "u32"}, {"64", "u64"}};
    EXPECT_EQ(std::get<size_t>(ChooseLink(links, std::nullopt)), 0u);
}

TEST(Rows, ExplicitChoices) {
    const std::vector<EditionRow> editions = {{"1", "a"}, {"2", "b"}};
    EXPECT_EQ(std::get<size_t>(ChooseEdition(editions, "1")), 0u);
    EXPECT_EQ(std::get<size_t>(ChooseLanguage(kLanguages, "English International")), 1u);
    EXPECT_EQ(std::get<size_t>(ChooseLanguage(kLanguages, "english")), 2u);
    EXPECT_EQ(std::get<size_t>(ChooseLanguage(kLanguages, "4")), 3u);
    const std::vector<LinkRow> links = {{"32", "u32"}, {"64", "u64"}};
    EXPECT_EQ(std::get<size_t>(ChooseLink(links, "64")), 1u);
}

TEST(Rows, UnknownChoicesListWhatIsAvailable) {
    const std::vector<EditionRow> editions = {{"101", "Windows 10"}, {"102", "Windows 10 N"}};
    const auto edition = ChooseEdition(editions, "999");
    ASSERT_TRUE(std::holds_alternative<UsageError>(edition));
    EXPECT_NE(std::get<UsageError>(edition).message.find("101\tWindows 10\n"), std::string::npos);
    EXPECT_NE(std::get<UsageError>(edition).message.find("102\tWindows 10 N\n"), std::string::npos);

    const auto language = ChooseLanguage(kLanguages, "Klingon");
    ASSERT_TRUE(std::holds_alternative<UsageError>(language));
    EXPECT_NE(std::get<UsageError>(language).message.find("English International"), std::string::npos);

    const auto link = ChooseLink(std::vector<LinkRow>{{"64", "u"}}, "32");
    ASSERT_TRUE(std::holds_alternative<UsageError>(link));
    EXPECT_NE(std::get<UsageError>(link).message.find("64"), std::string::npos);
}

}  // namespace
