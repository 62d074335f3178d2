#include "service/PageParsers.h"

#include <htmlcxx/html/ParserDom.h>

#include <algorithm>
#include <array>
#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/erase.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <climits>
#include <optional>
#include <string>

#include "platform/TextConversion.h"

namespace nimbrel {
namespace {

using htmlcxx::HTML::Node;
using Dom = tree<Node>;

constexpr char32_t kReplacement = platform::kReplacementCharacter;

// The parser's tree frees itself one stack frame a level, so a page nested a million deep would
// overflow the stack. Before it is freed, every element becomes a sibling of its parent; the walk is
// the tree's own pre-order, without recursion.
class PageParser : public htmlcxx::HTML::ParserDom {
  public:
    PageParser() = default;
    PageParser(const PageParser&) = delete;
    PageParser& operator=(const PageParser&) = delete;
    ~PageParser() override {
        for (auto it = mHtmlTree.begin(); it != mHtmlTree.end(); ++it) {
            if (it.node->parent != nullptr) mHtmlTree.flatten(it);
        }
    }
};

// The shape all three lists share: every element named `tag` (any letter case), in document
// order, offered to `make`, which returns a record or nothing to skip the element.
template <class Record, class Make>
std::vector<Record> CollectRecords(std::string_view html, std::string_view tag, Make make) {
    PageParser parser;
    const Dom& dom = parser.parseTree(std::string(html));
    std::vector<Record> records;
    for (auto it = dom.begin(); it != dom.end(); ++it) {
        if (!it->isTag() || !boost::iequals(it->tagName(), tag)) continue;
        it->parseAttributes();
        if (std::optional<Record> record = make(dom, it)) records.push_back(*record);
    }
    return records;
}

// An attribute's value as the parser hands it over; nothing when it is missing or empty.
std::optional<std::string> NonEmptyAttribute(const Node& node, const std::string& name) {
    auto [present, value] = node.attribute(name);
    if (!present || value.empty()) return std::nullopt;
    return value;
}

// The raw text of an element's first child (for an element child: its opening tag as written).
std::optional<std::string> FirstChildText(const Dom& dom, Dom::iterator element) {
    if (element.number_of_children() == 0) return std::nullopt;
    return dom.begin(element)->text();
}

// The text after the first `key` up to the next ",", or to the end.
std::optional<std::string_view> ValueAfter(std::string_view text, std::string_view key) {
    const auto at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = text.substr(at + key.size());
    return rest.substr(0, rest.find(','));
}

bool ToUtf16(std::string_view text, std::span<char16_t> out) {
    return platform::Utf8ToUtf16(text, out).has_value();
}

// ---- The digest table --------------------------------------------------------------------------

constexpr size_t kMaxDigestRows = 256;
constexpr size_t kMaxCellUnits = 64;
// A cell may wrap its text in markup (<span>, <code>, <strong>); more nodes than this are no cell of
// the table, and the bound keeps the work per row small on a hostile page.
constexpr size_t kMaxCellNodes = 16;
// Cells looked for among the first children of a row: a row of the table has two, with blanks.
constexpr size_t kMaxRowChildren = 8;
constexpr size_t kSha256HexDigits = 64;

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// All the text below a cell, its white space collapsed and trimmed; nothing when it does not fit
// kMaxCellUnits UTF-16 units or the cell holds more than kMaxCellNodes nodes.
std::optional<std::string> CellText(Dom::iterator cell) {
    Dom::iterator last = cell;
    last.skip_children();
    ++last;
    std::string text;
    size_t nodes = 0;
    for (Dom::iterator node = std::next(cell); node != last; ++node) {
        if (++nodes > kMaxCellNodes) return std::nullopt;
        if (node->isTag() || node->isComment()) continue;
        for (const char c : node->text()) {
            if (!IsBlank(c)) {
                text.push_back(c);
            } else if (!text.empty() && text.back() != ' ') {
                text.push_back(' ');
            }
        }
        // Each unit takes at most four bytes: a text this long cannot fit.
        if (text.size() > 4 * (kMaxCellUnits + 1)) return std::nullopt;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const auto units = platform::Utf8ToUtf16(text);
    if (!units || units->size() > kMaxCellUnits) return std::nullopt;
    return text;
}

// The first two cells of a row, when its first children hold two.
std::optional<std::array<Dom::iterator, 2>> RowCells(const Dom& dom, Dom::iterator row) {
    std::array<Dom::iterator, 2> cells;
    size_t found = 0, looked = 0;
    for (auto child = dom.begin(row); child != dom.end(row) && looked < kMaxRowChildren; ++child, ++looked) {
        if (!child->isTag()) continue;
        if (!boost::iequals(child->tagName(), "td") && !boost::iequals(child->tagName(), "th"))
            return std::nullopt;
        cells[found++] = child;
        if (found == cells.size()) return cells;
    }
    return std::nullopt;
}

struct ArchSuffix {
    std::string_view text;
    Architecture arch;
};
constexpr ArchSuffix kArchSuffixes[] = {
    {" 64-bit", Architecture::k64Bit},
    {" 32-bit", Architecture::k32Bit},
    {" Arm64", Architecture::kArm64},
};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly 64 hexadecimal digits, either case, as the 32 bytes they spell.
std::optional<Sha256Bytes> DigestFromHex(std::string_view hex) {
    if (hex.size() != kSha256HexDigits) return std::nullopt;
    Sha256Bytes digest{};
    for (size_t i = 0; i < digest.size(); ++i) {
        const int high = HexValue(hex[2 * i]);
        const int low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return digest;
}

// A language name as the comparison sees it: lower case, parentheses as spaces, one space between
// words; then the list's name where the table gives another.
std::string LanguageKey(std::string_view name) {
    std::string key;
    for (const char c : name) {
        if (IsBlank(c) || c == '(' || c == ')') {
            if (!key.empty() && key.back() != ' ') key.push_back(' ');
        } else {
            key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
    }
    while (!key.empty() && key.back() == ' ') key.pop_back();
    struct Alias {
        std::string_view other, same;
    };
    // Without parentheses the Chinese names already agree; they stand here as the site writes them.
    static constexpr Alias kAliases[] = {
        {"english united kingdom", "english international"},
        {"chinese simplified", "chinese simplified"},
        {"chinese traditional", "chinese traditional"},
    };
    for (const Alias& alias : kAliases)
        if (key == alias.other) return std::string(alias.same);
    return key;
}

// ---- Display names ------------------------------------------------------------------------------

// The number at the start of `s` as strtol reads it in base 10: white space, a sign, digits;
// 0 without digits, clamped to the range of long.
long LeadingDecimal(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const int digit = s[i] - '0';
        if (value > (LONG_MAX - digit) / 10) return negative ? LONG_MIN : LONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Writes code points into a zeroed field, keeping the last unit for the terminator.
class Utf16Field {
  public:
    explicit Utf16Field(std::span<char16_t> out) : out_(out) { std::ranges::fill(out_, u'\0'); }
    // False when the field is full (or the character ends the text): stop decoding.
    bool Put(char32_t cp) {
        if (cp == 0 || out_.empty()) return false;
        const size_t need = cp >= 0x10000 ? 2 : 1;
        if (used_ + need > out_.size() - 1) return false;
        if (need == 1) {
            out_[used_++] = static_cast<char16_t>(cp);
        } else {
            cp -= 0x10000;
            out_[used_++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out_[used_++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
        return true;
    }

  private:
    std::span<char16_t> out_;
    size_t used_ = 0;
};

// A referenced number as a character: what cannot be one becomes U+FFFD, 0 ends the text.
char32_t ReferencedCharacter(long value) {
    if (value == 0) return 0;
    if (value < 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
    return static_cast<char32_t>(value);
}

// ---- Preferred language -------------------------------------------------------------------------

enum class Test { kStartsWith, kIs, kContains };

// One rule: a test of the site locale and a test of the lower-case language. `also` must be
// contained too; of `either` at least one (when given).
struct LanguageRule {
    Test localeTest;
    std::string_view locale;
    Test languageTest;
    std::string_view word;
    std::string_view also = {};
    std::array<std::string_view, 2> either = {};
    std::string_view exceptLocale = {};
};

constexpr auto S = Test::kStartsWith;
constexpr auto I = Test::kIs;
constexpr auto C = Test::kContains;

constexpr LanguageRule kLanguageRules[] = {
    {S, "ar", C, "arabic"},
    {S, "bg", C, "bulgar"},
    {I, "zh-cn", C, "chinese", "simp"},
    {I, "zh-tw", C, "chinese", "trad"},
    {S, "hr", C, "croat"},
    {S, "cs", C, "czech"},
    {S, "da", C, "danish"},
    {S, "nl", C, "dutch"},
    {I, "en-us", I, "english"},
    {S, "en", C, "english", {}, {"inter", "ingdom"}},
    {S, "et", C, "eston"},
    {S, "fi", C, "finn"},
    {I, "fr-ca", C, "french", "canad"},
    {S, "fr", I, "french"},
    {S, "de", C, "german"},
    {S, "el", C, "greek"},
    {S, "he", C, "hebrew"},
    {S, "hu", C, "hungar"},
    {S, "id", C, "indones"},
    {S, "it", C, "italia"},
    {S, "ja", C, "japan"},
    {S, "ko", C, "korea"},
    {S, "lv", C, "latvia"},
    {S, "lt", C, "lithuania"},
    {S, "ms", C, "malay"},
    {S, "nb", C, "norw"},
    {S, "fa", C, "persia"},
    {S, "pl", C, "polish"},
    {S, "ro", C, "romania"},
    {S, "ru", C, "ru"},
    {I, "pt-br", C, "brazil"},
    {I, "pt-pt", I, "portuguese"},
    {S, "sr", C, "serbia"},
    {S, "sk", C, "slovak"},
    {S, "sl", C, "slovenia"},
    {I, "es-es", I, "spanish"},
    {S, "es", C, "spanish", {}, {}, "es-es"},
    {S, "sv", C, "swed"},
    {S, "th", C, "thai"},
    {S, "tr", C, "turk"},
    {S, "uk", C, "ukrain"},
    {S, "vi", C, "vietnam"},
};
static_assert(std::size(kLanguageRules) == 42);

bool Holds(Test test, std::string_view text, std::string_view word) {
    switch (test) {
        case Test::kStartsWith:
            return text.starts_with(word);
        case Test::kIs:
            return text == word;
        case Test::kContains:
            return text.find(word) != std::string_view::npos;
    }
    return false;
}

bool Applies(const LanguageRule& rule, std::string_view locale, std::string_view language) {
    if (!Holds(rule.localeTest, locale, rule.locale) || locale == rule.exceptLocale) return false;
    if (!Holds(rule.languageTest, language, rule.word)) return false;
    if (!rule.also.empty() && !Holds(Test::kContains, language, rule.also)) return false;
    if (rule.either[0].empty()) return true;
    return std::ranges::any_of(rule.either,
                               [&](std::string_view w) { return !w.empty() && Holds(C, language, w); });
}

}  // namespace

void DecodeDisplayName(std::string_view raw, std::span<char16_t> out) {
    Utf16Field field(out);
    size_t i = 0;
    while (i < raw.size()) {
        if (raw[i] == '&' && i + 1 < raw.size() && raw[i + 1] == '#') {
            const auto semicolon = raw.find(';', i);
            const char32_t cp = ReferencedCharacter(LeadingDecimal(raw.substr(i + 2)));
            if (!field.Put(cp) || semicolon == std::string_view::npos) return;
            i = semicolon + 1;
            continue;
        }
        if (!field.Put(platform::NextUtf8CodePoint(raw, i))) return;
    }
}

std::vector<EditionRecord> ParseEditions(std::string_view page) {
    return CollectRecords<EditionRecord>(page, "option", [](const Dom& dom, Dom::iterator option) {
        std::optional<EditionRecord> none;
        const auto id = NonEmptyAttribute(*option, "value");
        const auto name = FirstChildText(dom, option);
        if (!id || !name) return none;
        EditionRecord record{};
        if (!ToUtf16(*id, record.id) || !ToUtf16(*name, record.name)) return none;
        return std::optional(record);
    });
}

std::vector<SkuRecord> ParseSkus(std::string_view fragment, std::string_view siteLocale) {
    bool marked = false;
    return CollectRecords<SkuRecord>(fragment, "option", [&](const Dom& dom, Dom::iterator option) {
        std::optional<SkuRecord> none;
        auto value = NonEmptyAttribute(*option, "value");
        if (!value) return none;
        boost::algorithm::erase_all(*value, "&quot;");
        boost::algorithm::erase_all(*value, "{");
        boost::algorithm::erase_all(*value, "}");
        const auto id = ValueAfter(*value, "id:");
        const auto language = ValueAfter(*value, "language:");
        if (!id || !language) return none;
        SkuRecord record{};
        if (!ToUtf16(*id, record.id) || !ToUtf16(*language, record.language)) return none;
        if (!marked) marked = record.preferred = IsPreferredLanguage(siteLocale, *language);
        if (const auto text = FirstChildText(dom, option)) {
            DecodeDisplayName(*text, record.displayName);
        } else {
            // Nothing to show: the language name stands in for the missing text.
            std::ranges::copy(record.language, record.displayName);
        }
        return std::optional(record);
    });
}

std::vector<LinkRecord> ParseLinks(std::string_view fragment) {
    return CollectRecords<LinkRecord>(fragment, "a", [](const Dom&, Dom::iterator anchor) {
        std::optional<LinkRecord> none;
        auto href = NonEmptyAttribute(*anchor, "href");
        if (!href || (href->find("x64") == std::string::npos && href->find("x32") == std::string::npos))
            return none;
        boost::algorithm::replace_all(*href, "&amp;", "&");
        LinkRecord record{};
        if (!ToUtf16(*href, record.url)) return none;
        record.is64Bit = std::u16string_view(record.url).find(u"x64") != std::u16string_view::npos ? 1 : 0;
        return std::optional(record);
    });
}

std::vector<Sha256TableRow> ParseSha256Table(std::string_view page) {
    size_t kept = 0;
    return CollectRecords<Sha256TableRow>(page, "tr", [&](const Dom& dom, Dom::iterator row) {
        std::optional<Sha256TableRow> none;
        if (kept == kMaxDigestRows) return none;
        const auto cells = RowCells(dom, row);
        if (!cells) return none;
        const auto name = CellText((*cells)[0]);
        const auto hex = name ? CellText((*cells)[1]) : std::nullopt;
        if (!hex) return none;
        const auto digest = DigestFromHex(*hex);
        if (!digest) return none;
        for (const ArchSuffix& suffix : kArchSuffixes) {
            if (name->size() <= suffix.text.size() || !boost::iends_with(*name, suffix.text)) continue;
            ++kept;
            return std::optional(
                Sha256TableRow{.language = name->substr(0, name->size() - suffix.text.size()),
                               .arch = suffix.arch,
                               .digest = *digest});
        }
        return none;
    });
}

bool SameLanguage(std::string_view tableName, std::string_view listName) {
    const std::string key = LanguageKey(tableName);
    return !key.empty() && key == LanguageKey(listName);
}

std::string ParseRefusal(std::string_view fragment) {
    PageParser parser;
    const Dom& dom = parser.parseTree(std::string(fragment));
    // Every text below an element, in document order, as one line of words. The walk is the tree's
    // own pre-order, not recursion: a hostile page may nest elements millions deep.
    std::string text;
    const auto collect = [&](Dom::iterator element) {
        Dom::iterator last = element;
        last.skip_children();
        ++last;
        for (Dom::iterator node = std::next(element); node != last; ++node) {
            if (node->isTag() || node->isComment()) continue;
            for (const char c : node->text()) {
                const bool blank = c == ' ' || (c >= '\t' && c <= '\r');
                if (!blank) {
                    text.push_back(c);
                } else if (!text.empty() && text.back() != ' ') {
                    text.push_back(' ');
                }
            }
            if (!text.empty() && text.back() != ' ') text.push_back(' ');
        }
    };
    for (auto it = dom.begin(); it != dom.end(); ++it) {
        if (!it->isTag()) continue;
        it->parseAttributes();
        const auto id = it->attribute("id");
        if (!id.first || !boost::iequals(id.second, "errorModalMessage")) continue;
        collect(it);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    return {};
}

}  // namespace nimbrel

bool IsPreferredLanguage(std::string_view siteLocale, std::string_view language) {
    using namespace nimbrel;
    const std::string lower = boost::algorithm::to_lower_copy(std::string(language), std::locale::classic());
    return std::ranges::any_of(kLanguageRules,
                               [&](const LanguageRule& rule) { return Applies(rule, siteLocale, lower); });
}
