// From response text to records: editions, languages (SKUs) with the preferred one, links.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "service/PageParsers.h"
#include "service/SiteLocale.h"

namespace {

using namespace nimbrel;

// Turns a record's fixed char16_t array, which decays to a pointer here, into a std::u16string, so
// EXPECT_EQ compares the text up to its first zero unit instead of two addresses.
std::u16string U16(const char16_t* text) {
    return text;
}

// ---- Editions ------------------------------------------------------------------------------------

TEST(ParseEditions, TakesEveryUsableOptionInDocumentOrder) {
    // Two selects in one page: the prompt with an empty value is left out, upper-case tags and
    // attributes and single quotes are read alike, an option inside an optgroup counts, and the
    // repeated 3113 is kept both times, so no de-duplication happens.
    const std::string page =
        "<html><body><select id=a><option value=\"\" selected>Select edition</option>"
        "<optgroup label=g><option value=\"3113\">Windows 11</option></optgroup></select>"
        "<select id=b><OPTION VALUE='52'>Windows 8.1 Pro &amp; Core</OPTION>"
        "<option value=\"3113\">Windows 11</option>"
        "<option value=\"70\"></option>"             // no child
        "<option>No value</option>"                  // no value
        "<option value=\"71\"><b>Bold</b></option>"  // child is an element: its tag as written
        "</select></body></html>";
    // Seven options in all; the empty value, the empty option 70 and the one without a value drop
    // out, which leaves 3113, 52, 3113 and 71.
    const auto editions = ParseEditions(page);
    ASSERT_EQ(editions.size(), 4u);
    EXPECT_EQ(U16(editions[0].id), u"3113");
    EXPECT_EQ(U16(editions[0].name), u"Windows 11");
    EXPECT_EQ(U16(editions[1].id), u"52");
    // Edition names keep entity references as written; "&amp;" is not turned into "&" here.
    EXPECT_EQ(U16(editions[1].name), u"Windows 8.1 Pro &amp; Core");
    EXPECT_EQ(U16(editions[2].id), u"3113");
    EXPECT_EQ(U16(editions[3].name), u"<b>");
}

TEST(ParseEditions, LeavesOutWhatDoesNotFitAndKeepsItsNeighbours) {
    // The sizes sit on both sides of the fixed fields: a 63-unit id and a 127-unit name fit with
    // their terminator, and one unit more in either drops the whole option.
    const std::string id63(63, '1'), id64(64, '2'), name127(127, 'n'), name128(128, 'm');
    // Five options: the 64-unit id, the 128-unit name and the name with a byte that is not valid
    // UTF-8 are each left out, not cut or repaired, while the 63/127 option and "Kept" come
    // through in order.
    const std::string page = "<option value=\"" + id64 + "\">too long id</option>" + "<option value=\"" +
                             id63 + "\">" + name127 + "</option>" + "<option value=\"9\">" + name128 +
                             "</option>" + "<option value=\"8\">\xFF bad UTF-8</option>" +
                             "<option value=\"7\">Kept</option>";
    const auto editions = ParseEditions(page);
    ASSERT_EQ(editions.size(), 2u);
    // Building a string stops at the terminator, so a size of 63 shows the id was copied whole
    // rather than shortened.
    EXPECT_EQ(std::u16string(editions[0].id).size(), 63u);
    EXPECT_EQ(std::u16string(editions[0].name).size(), 127u);
    EXPECT_EQ(U16(editions[1].name), u"Kept");
    // The units after the terminator are zero.
    EXPECT_EQ(editions[1].name[5], u'\0');
    // Index 127 is the last unit of the name field, so the zeros run to its end, not only to the
    // unit after "Kept".
    EXPECT_EQ(editions[1].name[127], u'\0');
}

TEST(ParseEditions, ConvertsUtf8Names) {
    // The raw UTF-8 bytes of the Japanese text come out as UTF-16, all in the basic plane here, so
    // each character stays one unit.
    const auto editions = ParseEditions("<option value=\"1\">Windows 11 (x64 デバイス用)</option>");
    ASSERT_EQ(editions.size(), 1u);
    EXPECT_EQ(U16(editions[0].name), u"Windows 11 (x64 デバイス用)");
}

TEST(ParseEditions, PageWithoutOptionsGivesNothing) {
    // The word "option" as text and other elements do not count, only option elements do, and an
    // empty input gives an empty vector.
    EXPECT_TRUE(ParseEditions("<html><body><p>option</p><a href=x>a</a></body></html>").empty());
    EXPECT_TRUE(ParseEditions("").empty());
}

// ---- SKUs ------------------------------------------------------------------------------------------

std::string SkuOption(std::string_view id, std::string_view language, std::string_view text) {
    // The value is a JSON object whose quotes are written as &quot; references, so id and language
    // have to be found through the entity-escaped quotes.
    return "<option value=\"{&quot;id&quot;:&quot;" + std::string(id) + "&quot;,&quot;language&quot;:&quot;" +
           std::string(language) + "&quot;}\">" + std::string(text) + "</option>";
}

TEST(ParseSkus, ReadsIdAndLanguageFromTheQuotedValue) {
    // Six options: the prompt with an empty value and the two that lack a key drop out, while the
    // entity-quoted JSON, the bare key:value form and the form with language before id are read,
    // giving three SKUs.
    const std::string fragment = "<select><option value=\"\">Choose one</option>" +
                                 SkuOption("17432", "English International", "English International") +
                                 "<option value='id:99,language:German'>Deutsch</option>"  // bare form
                                 "<option value='language:Greek,id:5'>Greek</option>"      // id last
                                 "<option value='{\"id\":\"1\"}'>no language</option>"
                                 "<option value='{\"language\":\"Thai\"}'>no id</option>"
                                 "</select>";
    const auto skus = ParseSkus(fragment, "is-is");
    ASSERT_EQ(skus.size(), 3u);
    EXPECT_EQ(U16(skus[0].id), u"17432");
    EXPECT_EQ(U16(skus[0].language), u"English International");
    EXPECT_EQ(U16(skus[1].id), u"99");
    EXPECT_EQ(U16(skus[1].language), u"German");
    // displayName comes from the option text, apart from the language key in the value.
    EXPECT_EQ(U16(skus[1].displayName), u"Deutsch");
    EXPECT_EQ(U16(skus[2].id), u"5");
    // No rule pairs is-is with any of these languages, so nothing is marked preferred.
    for (const auto& sku : skus) EXPECT_FALSE(sku.preferred);
}

TEST(ParseSkus, FirstOccurrenceOfAKeyWinsEvenInsideALongerKey) {
    // "skuid:7" holds "id:" inside it and the first match is taken, so the id reads 7 rather than
    // 8; Thai under th-th is then a suitable pair.
    const auto skus = ParseSkus("<option value='skuid:7,id:8,language:Thai'>t</option>", "th-th");
    ASSERT_EQ(skus.size(), 1u);
    EXPECT_EQ(U16(skus[0].id), u"7");
    EXPECT_TRUE(skus[0].preferred);
}

TEST(ParseSkus, SkipsIdsThatDoNotFit) {
    // Ids follow the same 63-unit bound as edition ids: 64 ones drop out, 63 ones fit, and an
    // empty id drops out too, so only "y" remains.
    const auto skus =
        ParseSkus(SkuOption(std::string(64, '1'), "Thai", "x") +
                      SkuOption(std::string(63, '1'), "Thai", "y") + SkuOption("", "Thai", "empty id"),
                  "en-us");
    ASSERT_EQ(skus.size(), 1u);
    EXPECT_EQ(U16(skus[0].displayName), u"y");
}

TEST(ParseSkus, MarksOnlyTheFirstSuitableLanguage) {
    struct Case {
        const char* locale;
        std::vector<const char*> languages;
        int preferred;  // index, -1 for none
    };
    // Traces: under en-us both English and English International are suitable, so whichever comes
    // first is marked and the other is not; en-gb takes English International only; fr-ca takes
    // French as well as French Canadian, fr-fr only French; the doubled German marks just its
    // first copy.
    const Case cases[] = {
        {"en-us", {"Arabic", "English", "English International"}, 1},
        {"en-us", {"English International", "English"}, 0},
        {"en-gb", {"English", "English International"}, 1},
        {"fr-ca", {"French", "French Canadian"}, 0},
        {"fr-ca", {"French Canadian", "French"}, 0},
        {"fr-fr", {"French Canadian", "French"}, 1},
        {"is-is", {"English", "Icelandic"}, -1},
        {"de-de", {"German", "German"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        std::string fragment;
        // Ids run from 1 to n, so every option carries a non-empty id and none is dropped.
        for (size_t i = 0; i < c.languages.size(); ++i)
            fragment += SkuOption(std::to_string(i + 1), c.languages[i], c.languages[i]);
        const auto skus = ParseSkus(fragment, c.locale);
        ASSERT_EQ(skus.size(), c.languages.size());
        // Comparing every index with the expected one checks both that the right entry is marked
        // and that no other is.
        for (size_t i = 0; i < skus.size(); ++i)
            EXPECT_EQ(skus[i].preferred, static_cast<int>(i) == c.preferred) << i;
    }
}

TEST(ParseSkus, OptionWithoutTextShowsItsLanguage) {
    // An option with no text still counts, unlike in ParseEditions; its displayName falls back to
    // the language.
    const auto skus = ParseSkus("<option value='id:1,language:Korean'></option>", "ko-kr");
    ASSERT_EQ(skus.size(), 1u);
    EXPECT_EQ(U16(skus[0].displayName), u"Korean");
}

// ---- Display names -----------------------------------------------------------------------------------

TEST(DecodeDisplayName, DecodesDecimalReferencesAndUtf8) {
    struct Case {
        const char* name;
        std::string raw;
        std::u16string want;
    };
    // Traces: "&#98 and more" stops after b; in "&#65xyz;B" strtol reads 65 (A) and the text up to
    // the semicolon is dropped; "&#;" reads 0, a zero unit that ends the name; 128512 is 0x1F600,
    // past U+FFFF, so two units; 55357 is 0xD83D, a lone surrogate; 1114112 is 0x110000, one past
    // the last code point; a truncated or overlong sequence gives one U+FFFD per byte.
    const Case cases[] = {
        {"reference", "Fran&#231;ais", u"Français"},
        {"reference without semicolon ends decoding", "a&#98 and more", u"ab"},
        {"other references stay", "R&amp;D", u"R&amp;D"},
        {"lone ampersand", "a & b", u"a & b"},
        {"reference text up to the semicolon is skipped", "&#65xyz;B", u"AB"},
        {"no digits is zero and ends the name", "ab&#;cd", u"ab"},
        {"white space and sign as strtol reads them", "&# +66;", u"B"},
        {"raw UTF-8", "日本語", u"日本語"},
        {"reference above U+FFFF is a surrogate pair", "&#128512;!", u"\U0001F600!"},
        {"raw four-byte UTF-8", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"surrogate reference is replaced", "&#55357;x", u"\uFFFDx"},
        {"negative reference is replaced", "&#-5;x", u"\uFFFDx"},
        {"out of range reference is replaced", "&#1114112;x", u"\uFFFDx"},
        {"huge reference is replaced", "&#99999999999999999999999;x", u"\uFFFDx"},
        {"malformed UTF-8 byte is replaced", "a\xFFz", u"a\uFFFDz"},
        {"truncated UTF-8 sequence", "a\xE6\x97", u"a\uFFFD\uFFFD"},
        {"overlong UTF-8", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"Arabic by references", "&#1575;&#1604;&#1593;&#1585;&#1576;&#1610;&#1577;", u"العربية"},
        {"empty", "", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 128-unit field like the records' name, prefilled with x so the loop below proves every
        // unit after the text is written as zero.
        char16_t field[128];
        std::fill(std::begin(field), std::end(field), u'x');
        DecodeDisplayName(c.raw, field);
        EXPECT_EQ(std::u16string(field), c.want);
        // ASSERT ends the case at the first stale unit instead of reporting up to 128 failures.
        for (size_t i = c.want.size(); i < 128; ++i) ASSERT_EQ(field[i], u'\0') << i;
    }
}

TEST(DecodeDisplayName, CutsALongNameAtACharacterBoundary) {
    char16_t field[128];
    // 200 bytes give 127 units; the 128th is kept for the terminator.
    DecodeDisplayName(std::string(200, 'a'), field);
    EXPECT_EQ(std::u16string(field), std::u16string(127, u'a'));

    // 126 units, then a pair that would need units 127 and 128: it is left out whole.
    DecodeDisplayName(std::string(126, 'a') + "&#128512;", field);
    EXPECT_EQ(std::u16string(field), std::u16string(126, u'a'));
    // 125 units plus the two of the pair make 127 and fill the field, so the b after them is what
    // gets left out.
    DecodeDisplayName(std::string(125, 'a') + "\xF0\x9F\x98\x80" + "b", field);
    EXPECT_EQ(std::u16string(field), std::u16string(125, u'a') + u"\U0001F600");
    // Each lead byte not followed by continuation bytes becomes its own U+FFFD, and the run is cut
    // at 127 units like plain text.
    DecodeDisplayName(std::string(300, '\xE6'), field);
    EXPECT_EQ(std::u16string(field).size(), 127u);
}

// ---- Preferred language ------------------------------------------------------------------------------

TEST(IsPreferredLanguage, EachRuleHoldsForItsLocaleAndLanguage) {
    struct Case {
        const char* locale;
        const char* language;
    };
    // One suitable pair per rule, in rule order.
    const Case rules[] = {
        {"ar-sa", "Arabic"},
        {"bg-bg", "Bulgarian"},
        {"zh-cn", "Chinese Simplified"},
        {"zh-tw", "Chinese Traditional"},
        {"hr-hr", "Croatian"},
        {"cs-cz", "Czech"},
        {"da-dk", "Danish"},
        {"nl-nl", "Dutch"},
        {"en-us", "English"},
        {"en-gb", "English International"},
        {"et-ee", "Estonian"},
        {"fi-fi", "Finnish"},
        {"fr-ca", "French Canadian"},
        {"fr-fr", "French"},
        {"de-de", "German"},
        {"el-gr", "Greek"},
        {"he-il", "Hebrew"},
        {"hu-hu", "Hungarian"},
        {"id-id", "Indonesian"},
        {"it-it", "Italian"},
        {"ja-jp", "Japanese"},
        {"ko-kr", "Korean"},
        {"lv-lv", "Latvian"},
        {"lt-lt", "Lithuanian"},
        {"ms-my", "Malay"},
        {"nb-no", "Norwegian"},
        {"fa-ir", "Persian"},
        {"pl-pl", "Polish"},
        {"ro-ro", "Romanian"},
        {"ru-ru", "Russian"},
        {"pt-br", "Brazilian Portuguese"},
        {"pt-pt", "Portuguese"},
        {"sr-latn-rs", "Serbian Latin"},
        {"sk-sk", "Slovak"},
        {"sl-si", "Slovenian"},
        {"es-es", "Spanish"},
        {"es-mx", "Spanish (Mexico)"},
        {"sv-se", "Swedish"},
        {"th-th", "Thai"},
        {"tr-tr", "Turkish"},
        {"uk-ua", "Ukrainian"},
        {"vi-vn", "Vietnamese"},
    };
    // Pins the list at 42 entries, one per rule as the comment above says, so dropping a pair from
    // the list breaks the build.
    static_assert(std::size(rules) == 42);
    for (const auto& c : rules) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.language);
        EXPECT_TRUE(IsPreferredLanguage(c.locale, c.language));
    }
}

TEST(IsPreferredLanguage, NearMissesDoNotHold) {
    struct Case {
        const char* locale;
        const char* language;
        bool want;
    };
    // Each pair sits one step from a rule: a neighbouring locale or language, a change of case, or
    // an empty pair.
    const Case cases[] = {
        {"en-us", "English International", true},  // rule 10 holds for en-us too
        {"en-gb", "English", false},
        {"en-us", "english (united kingdom)", true},
        {"en-au", "English (United States)", false},
        {"fr-ca", "French", true},  // rule 14
        {"fr-fr", "French Canadian", false},
        {"es-es", "Spanish (Mexico)", false},  // rule 37 excludes es-es
        {"es-mx", "Spanish", true},
        {"zh-cn", "Chinese Traditional", false},
        {"zh-hk", "Chinese Traditional", false},
        {"pt-pt", "Brazilian Portuguese", false},
        {"pt-br", "Portuguese", false},
        {"ru-kz", "Bulgarian", false},
        {"ru-kz", "TRUE", true},  // rule 30 only asks for "ru"
        {"is-is", "Icelandic", false},
        {"EN-US", "English", false},  // the site locale is compared exactly
        {"de-de", "GERMAN", true},    // the language without regard to case
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.language);
        EXPECT_EQ(IsPreferredLanguage(c.locale, c.language), c.want);
    }
}

// ---- Links -------------------------------------------------------------------------------------------

TEST(ParseLinks, KeepsArchitectureLinksWithAmpersandsDecoded) {
    // Eight anchors: the x32 and x64 links, the upper-case X64 and the repeat of the x64 link are
    // kept, while the FAQ link, the ones with no or an empty href and the URL naming both x32 and
    // x64 drop out; upper-case A and HREF are read like lower case.
    const std::string fragment =
        "<div><a class=button href=\"https://dl.test/Win10_English_x32.iso?t=1&amp;e=2&amp;h=3\">32-bit</a>"
        "<A HREF=\"https://dl.test/Win10_English_x64.iso?t=1&amp;e=2\">64-bit</A>"
        "<a href=\"https://dl.test/faq\">FAQ</a><a>no href</a><a href=\"\">empty</a>"
        "<a href=\"https://dl.test/X64.iso\">upper case</a>"
        "<a href=\"https://dl.test/x32/x64.iso\">both</a>"
        "<a href=\"https://dl.test/Win10_English_x64.iso?t=1&amp;e=2\">twice</a></div>";
    const auto links = ParseLinks(fragment);
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[0].is64Bit, 0);
    // In URLs "&amp;" is decoded to "&", unlike in edition names.
    EXPECT_EQ(U16(links[0].url), u"https://dl.test/Win10_English_x32.iso?t=1&e=2&h=3");
    EXPECT_EQ(links[1].is64Bit, 1);
    EXPECT_EQ(U16(links[1].url), u"https://dl.test/Win10_English_x64.iso?t=1&e=2");
    // The upper-case X64 still counts as 64-bit, so the mark is matched without regard to case.
    EXPECT_EQ(links[2].is64Bit, 1);
    // A repeated URL is kept as a separate link.
    EXPECT_EQ(U16(links[3].url), U16(links[1].url));
}

TEST(ParseLinks, LeavesOutUrlsThatDoNotFit) {
    const std::string fits = "https://dl.test/x64/" + std::string(1023 - 20, 'a');
    const std::string tooLong = fits + "b";
    // The URL that does not fit comes first, showing that leaving it out does not stop the anchors
    // after it.
    const auto links = ParseLinks("<a href=\"" + tooLong + "\">a</a><a href=\"" + fits + "\">b</a>");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(std::u16string(links[0].url).size(), 1023u);
}

TEST(ParseLinks, RefusalPageGivesNothing) {
    // The only link here names no architecture, so a refusal page yields no links.
    EXPECT_TRUE(ParseLinks("<div class=refusal><p>We are unable to complete your request.</p>"
                           "<a href=\"https://site.test/contact\">Contact</a></div>")
                    .empty());
}

}  // namespace

namespace {

TEST(ParseRefusal, TakesTheNoticesWordsAsOneLine) {
    struct Case {
        const char* name;
        std::string_view html;
        std::string_view want;
    };
    // The notice is found by the id errorModalMessage, matched without regard to case and with or
    // without quotes; the text of all its descendants is joined, each run of blanks, tabs or line
    // breaks becomes one space, the ends are trimmed and separate paragraphs meet with one space;
    // no notice and an empty notice both give an empty result.
    const Case cases[] = {
        {"site refusal",
         "<div id=\"errorModalMessage\" class=\"refusal\"><p>We are unable to complete your request.\n  Some "
         "users are banned.</p><p>Message code: 715-123130</p></div>",
         "We are unable to complete your request. Some users are banned. Message code: 715-123130"},
        {"id in other case, nested markup",
         "<html><DIV ID=ErrorModalMessage> <b>Refused</b>\tnow </DIV></html>", "Refused now"},
        {"no notice", "<div id=\"other\"><p>Links</p></div>", ""},
        {"empty notice", "<div id=\"errorModalMessage\"></div>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nimbrel::ParseRefusal(c.html), c.want);
    }
}

TEST(ParseRefusal, NestingAMillionDeepDoesNotExhaustTheStack) {
    // A million open elements and no closing tag below the notice: reading down to the text must
    // not exhaust the stack, and ParseLinks finds nothing in the same page.
    constexpr int kDepth = 1'000'000;
    std::string html = "<div id=\"errorModalMessage\">";
    for (int i = 0; i < kDepth; ++i) html += "<i>";
    html += "deep";
    EXPECT_EQ(nimbrel::ParseRefusal(html), "deep");
    EXPECT_TRUE(nimbrel::ParseLinks(html).empty());
}

// ---- The published SHA-256 table -----------------------------------------------------------------

constexpr char kUpperHex[] = "8BCB0E3A4F7C2D19A6B5E8F01C2D3E4F5A6B7C8D9E0F1A2B3C4D5E6F708192A3";
constexpr char kLowerHex[] = "8bcb0e3a4f7c2d19a6b5e8f01c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f708192a3";
constexpr Sha256Bytes kDigest = {0x8B, 0xCB, 0x0E, 0x3A, 0x4F, 0x7C, 0x2D, 0x19, 0xA6, 0xB5, 0xE8,
                                 0xF0, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x6B, 0x7C, 0x8D, 0x9E, 0x0F,
                                 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x81, 0x92, 0xA3};

// Wraps the rows in a table behind a heading, with a header row of th cells; that header row is
// not counted, since accepted cases expect exactly one row.
std::string Table(const std::string& rows) {
    return "<html><body><div><h2>Verify your download</h2><table class=\"table\"><thead><tr><th>Language</th>"
           "<th>Hash</th></tr></thead><tbody>" +
           rows + "</tbody></table></div></body></html>";
}

// A row of two td cells: the language with its architecture first, the digest second.
std::string Row(const std::string& first, const std::string& second) {
    return "<tr><td>" + first + "</td><td>" + second + "</td></tr>";
}

TEST(ParseSha256Table, ReadsEachRowOrLeavesItOut) {
    struct Want {
        std::string language;
        Architecture arch;
    };
    struct Case {
        const char* name;
        std::string rows;
        std::optional<Want> want;  // nothing: the row is left out
    };
    const std::string longName(58, 'x');  // with " 64-bit": 65 units
    // Traces: the architecture is the last word of the first cell and the rest is the language, so
    // "English International Arm64" gives English International, and parentheses stay; markup in
    // cells is read for its text and blanks are trimmed. The digest must be exactly 64 hex digits
    // in one run. The name cell may hold 64 units: 57 x plus " 64-bit" fits, 58 x does not. A
    // missing, lone or unknown architecture, swapped cells, one cell, or twenty nested i elements
    // before the digest leave the row out.
    const Case cases[] = {
        {"upper-case hex", Row("English 64-bit", kUpperHex), Want{"English", Architecture::k64Bit}},
        {"lower-case hex", Row("English 64-bit", kLowerHex), Want{"English", Architecture::k64Bit}},
        {"32-bit", Row("French 32-bit", kUpperHex), Want{"French", Architecture::k32Bit}},
        {"Arm64 suffix", Row("English International Arm64", kUpperHex),
         Want{"English International", Architecture::kArm64}},
        {"name with parentheses", Row("Chinese (Simplified) 64-bit", kUpperHex),
         Want{"Chinese (Simplified)", Architecture::k64Bit}},
        {"nested markup in the cells",
         "<tr><td><span>English</span> <b>64-bit</b></td><td><code>" + std::string(kUpperHex) +
             "</code></td></tr>",
         Want{"English", Architecture::k64Bit}},
        {"blanks around the texts", Row("\n  English\t 64-bit ", std::string(" ") + kUpperHex + "\n"),
         Want{"English", Architecture::k64Bit}},
        {"header cell for the language",
         "<tr><th>English 64-bit</th><td>" + std::string(kUpperHex) + "</td></tr>",
         Want{"English", Architecture::k64Bit}},
        {"63 digits", Row("English 64-bit", std::string(kUpperHex).substr(1)), std::nullopt},
        {"65 digits", Row("English 64-bit", std::string(kUpperHex) + "0"), std::nullopt},
        {"a digit that is no hex", Row("English 64-bit", "G" + std::string(kUpperHex).substr(1)),
         std::nullopt},
        {"digits split by a space", Row("English 64-bit", std::string(kUpperHex).insert(32, " ")),
         std::nullopt},
        {"name cell longer than 64 units", Row(longName + " 64-bit", kUpperHex), std::nullopt},
        {"name cell of exactly 64 units", Row(longName.substr(1) + " 64-bit", kUpperHex),
         Want{longName.substr(1), Architecture::k64Bit}},
        {"no architecture", Row("English", kUpperHex), std::nullopt},
        {"architecture alone", Row("64-bit", kUpperHex), std::nullopt},
        {"unknown architecture", Row("English x86", kUpperHex), std::nullopt},
        {"cells the other way round", Row(kUpperHex, "English 64-bit"), std::nullopt},
        {"one cell", "<tr><td>English 64-bit " + std::string(kUpperHex) + "</td></tr>", std::nullopt},
        {"deeply nested cell",
         "<tr><td>English 64-bit</td><td>" + std::string(20, ' ') +
             [] {
                 std::string deep;
                 for (int i = 0; i < 20; ++i) deep += "<i>";
                 return deep;
             }() +
             kUpperHex + "</td></tr>",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is parsed as its own page, so an empty result means that row was left out.
        const auto rows = ParseSha256Table(Table(c.rows));
        if (!c.want) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].language, c.want->language);
        EXPECT_EQ(rows[0].arch, c.want->arch);
        EXPECT_EQ(rows[0].digest, kDigest);
    }
}

TEST(ParseSha256Table, KeepsPageOrderAndAtMost256Rows) {
    std::string rows;
    // 300 rows, of which only the first 256 are kept, in page order.
    for (int i = 0; i < 300; ++i) {
        std::string hex = kUpperHex;
        // The decimal 100 + i is at most 399 here, three digits that are all valid hex, so every
        // row still passes.
        hex.replace(0, 3, std::to_string(100 + i));  // a different digest per row
        rows += Row("Language" + std::to_string(i) + " 64-bit", hex);
    }
    const auto table = ParseSha256Table(Table(rows));
    ASSERT_EQ(table.size(), 256u);
    // Row 55, for example, starts with "155", so digest[0] is 0x15 = 1 * 16 + 5 = 21; row 0 gives
    // 0x10 = 16.
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].language, "Language" + std::to_string(i));
        // The row's number spells the first three digits.
        EXPECT_EQ(table[i].digest[0], (100 + i) / 100 * 16 + (100 + i) / 10 % 10) << i;
    }
}

TEST(ParseSha256Table, PagesWithoutTheTableGiveNothing) {
    EXPECT_TRUE(ParseSha256Table("<html><body><select><option value=52>Windows 8.1</option></select></body>"
                                 "</html>")
                    .empty());
    EXPECT_TRUE(ParseSha256Table("").empty());
    // An unclosed table with a million open elements before the digest yields no row.
    std::string deep = "<table><tr><td>English 64-bit</td><td>";
    for (int i = 0; i < 1'000'000; ++i) deep += "<i>";
    EXPECT_TRUE(ParseSha256Table(deep + kUpperHex).empty());
}

TEST(SameLanguage, ComparesWithoutParenthesesCaseAndTheTablesOwnNames) {
    struct Case {
        const char* table;
        const char* list;
        bool same;
    };
    // Names match without regard to case, parentheses or extra blanks, and the table's English
    // International equals English (United Kingdom) both ways; a qualifier on one side only, as in
    // English against English International, or a different qualifier, does not match.
    constexpr Case kCases[] = {
        {"English", "English", true},
        {"english", "ENGLISH", true},
        {"English International", "English (United Kingdom)", true},
        {"English (United Kingdom)", "English International", true},
        {"Chinese Simplified", "Chinese (Simplified)", true},
        {"Chinese (Traditional)", "Chinese Traditional", true},
        {"Spanish Mexico", "Spanish (Mexico)", true},
        {"  Brazilian   Portuguese ", "Brazilian Portuguese", true},
        {"English", "English International", false},
        {"English", "English (United States)", false},
        {"Chinese Simplified", "Chinese Traditional", false},
        {"Portuguese", "Brazilian Portuguese", false},
        {"()", "", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.table) + " / " + c.list);
        EXPECT_EQ(SameLanguage(c.table, c.list), c.same);
    }
}

}  // namespace
