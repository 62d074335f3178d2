/*
 * Checks the platform's conversions between UTF-8, UTF-16 and wide text with tables of cases. The
 * fixed-array cases count the terminator in the capacity, prefill the output to catch writes past
 * it, and expect a failed conversion to leave the whole span zero. The wide cases build their
 * expected text by hand, with surrogate pairs only where wchar_t is 16 bits, and convert both
 * ways. The last test checks that each kind of failure leaves its own system error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "platform/SystemError.h"
#include "platform/TextConversion.h"

namespace {

// Checks that the units after the text, or the whole span on failure, were zeroed.
bool AllZero(std::span<const char16_t> units) {
    return std::ranges::all_of(units, [](char16_t u) { return u == 0; });
}

TEST(TextConversion, Utf8IntoFixedArray) {
    struct Case {
        const char* name;
        std::string in;
        size_t capacity;
        std::optional<std::u16string> want;  // none: the conversion fails
    };
    // The capacity includes the terminator, so "abcd" needs 5, "abcde" fails in 5, and a surrogate
    // pair needs 2 units plus 1. Empty input is a failure, not an empty result. Overlong,
    // truncated, encoded-surrogate and above-U+10FFFF sequences are all rejected.
    const Case kCases[] = {
        {"ascii", "abc", 4, u"abc"},
        {"exact fit with terminator", "abcd", 5, u"abcd"},
        {"one unit too long", "abcde", 5, std::nullopt},
        {"empty yields nothing", "", 8, std::nullopt},
        {"two-byte",
         "Fran\xC3\xA7"
         "ais",
         16, u"Fran\u00E7ais"},
        {"three-byte", "\xE6\x97\xA5\xE6\x9C\xAC", 3, u"\u65E5\u672C"},
        {"surrogate pair", "\xF0\x9D\x84\x9E", 3, u"\U0001D11E"},
        {"surrogate pair does not fit", "\xF0\x9D\x84\x9E", 2, std::nullopt},
        {"lone continuation byte", "a\x80", 8, std::nullopt},
        {"overlong slash", "\xC0\xAF", 8, std::nullopt},
        {"truncated sequence", "\xE6\x97", 8, std::nullopt},
        {"encoded surrogate", "\xED\xA0\x80", 8, std::nullopt},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 8, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::array<char16_t, 16> out;
        // The '#' fill exposes any unit the call writes, and units past the capacity must still
        // hold it afterwards.
        out.fill(u'#');
        const auto written = platform::Utf8ToUtf16(c.in, std::span(out.data(), c.capacity));
        if (c.want) {
            ASSERT_TRUE(written);
            EXPECT_EQ(std::u16string(out.data(), *written), *c.want);
            // On success the rest of the span, terminator included, must be zero.
            EXPECT_TRUE(AllZero(std::span(out.data() + *written, c.capacity - *written)));
        } else {
            EXPECT_FALSE(written);
            EXPECT_TRUE(AllZero(std::span(out.data(), c.capacity))) << "nothing is left half-written";
        }
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(c.capacity), out.end(), [](char16_t u) {
            return u == u'#';
        })) << "nothing is written past the capacity";
    }
}

TEST(TextConversion, Utf16IntoFixedArray) {
    struct Case {
        const char* name;
        std::u16string in;
        size_t capacity;
        std::optional<std::string> want;
    };
    // The same terminator rule holds in bytes, so one two-byte character needs a capacity of 3.
    const Case kCases[] = {
        {"ascii", u"abc", 4, "abc"},
        {"does not fit", u"abc", 3, std::nullopt},
        {"multi-byte fits exactly", u"\u00E7", 3, "\xC3\xA7"},
        {"multi-byte one byte short", u"\u00E7", 2, std::nullopt},
        {"surrogate pair", u"\U0001D11E", 5, "\xF0\x9D\x84\x9E"},
        {"lone high surrogate", std::u16string(1, char16_t(0xD834)), 8, std::nullopt},
        {"lone low surrogate", std::u16string(1, char16_t(0xDD1E)), 8, std::nullopt},
        {"empty", u"", 8, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::array<char, 16> out{};
        const auto written = platform::Utf16ToUtf8(c.in, std::span(out.data(), c.capacity));
        ASSERT_EQ(written.has_value(), c.want.has_value());
        if (c.want) {
            EXPECT_EQ(std::string(out.data(), *written), *c.want);
        }
    }
}

// wchar_t holds UTF-32 on POSIX systems and UTF-16 on Windows: a character beyond the BMP is one
// unit there and a surrogate pair here.
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

TEST(TextConversion, WideRoundTrip) {
    const std::string text =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xF0\x9D\x84\x9E";
    const auto wide = platform::Utf8ToWide(text);
    ASSERT_TRUE(wide);
    // The last character takes one wchar_t as UTF-32 but two as UTF-16, so the expected sizes
    // differ by one.
    EXPECT_EQ(wide->size(), kWideIsUtf16 ? 8u : 7u);
    EXPECT_EQ(platform::WideToUtf8(*wide), text);
    EXPECT_FALSE(platform::Utf8ToWide("\xFF"));
}

TEST(TextConversion, WideBeyondTheBasicPlane) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u32string codePoints;
    };
    const Case kCases[] = {
        {"musical symbol", "\xF0\x9D\x84\x9E", U"\U0001D11E"},
        {"emoji between letters", "a\xF0\x9F\x98\x80z", U"a\U0001F600z"},
        {"last code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"first beyond the plane", "\xF0\x90\x80\x80", U"\U00010000"},
        {"last of the plane", "\xEF\xBF\xBD", U"\uFFFD"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::wstring want;
        // In UTF-16 a code point above 0xFFFF becomes a pair. For U+1D11E, subtracting 0x10000
        // leaves 0xD11E; its top ten bits, 0x34, give 0xD834, and its low ten bits, 0x11E, give
        // 0xDD1E.
        for (const char32_t cp : c.codePoints) {
            if (kWideIsUtf16 && cp >= 0x10000) {
                want.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
                want.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            } else {
                want.push_back(static_cast<wchar_t>(cp));
            }
        }
        EXPECT_EQ(platform::Utf8ToWide(c.utf8), want);
        EXPECT_EQ(platform::WideToUtf8(want), c.utf8);
    }
}

TEST(TextConversion, UnpairedSurrogatesInWideTextAreInvalid) {
    // A lone high surrogate, a lone low one, a high followed by a letter, and a low before a high
    // are each unpaired.
    const std::wstring kCases[] = {
        std::wstring(1, static_cast<wchar_t>(0xD834)),
        std::wstring(1, static_cast<wchar_t>(0xDD1E)),
        std::wstring{static_cast<wchar_t>(0xD834), L'a'},
        std::wstring{static_cast<wchar_t>(0xDD1E), static_cast<wchar_t>(0xD834)},
    };
    for (const auto& c : kCases) EXPECT_FALSE(platform::WideToUtf8(c)) << static_cast<unsigned>(c[0]);
}

TEST(TextConversion, FailuresLeaveTheNamedSystemError) {
    struct Case {
        const char* name;
        std::string in;
        size_t capacity;
        uint32_t error;
    };
    // Bad bytes, empty input and text longer than the capacity ("abcdef" into 4) each leave a
    // different error.
    const Case kCases[] = {
        {"invalid text", "a\x80", 8, platform::kErrorInvalidText},
        {"empty text", "", 8, platform::kErrorInvalidParameter},
        {"too long", "abcdef", 4, platform::kErrorMoreData},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::array<char16_t, 8> out{};
        // The error is cleared first so a stale code cannot satisfy the check.
        platform::SetLastSystemError(0);
        EXPECT_FALSE(platform::Utf8ToUtf16(c.in, std::span(out.data(), c.capacity)));
        EXPECT_EQ(platform::LastSystemError(), c.error);
    }
}

}  // namespace
