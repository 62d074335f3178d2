/*
 * Converts text between UTF-8, UTF-16 and wchar_t by decoding one code point at a time into a
 * char32_t and encoding it again. The strict conversions stop at the first invalid sequence and
 * return nothing. The fixed-buffer forms wrap them through CopyTerminated, which zero-fills the
 * target first and records the reason for a failure in the last system error. NextUtf8CodePoint
 * and FieldToUtf8 instead substitute U+FFFD and step one unit past bad input.
 */
#include "platform/TextConversion.h"

#include <algorithm>

#include "platform/SystemError.h"

namespace platform {
namespace {

// This lies above 0x10FFFF, so no decoded code point can equal it.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one code point at `i`, advancing it; kInvalid for malformed, overlong or surrogate forms.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
    // Bytes are read as unsigned so that comparisons with 0x80 and above work where char is
    // signed.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t extra;
    char32_t cp;
    char32_t minimum;
    // 110xxxxx starts 2 bytes, 1110xxxx 3 and 11110xxx 4. A stray continuation byte or a lead of
    // 0xF8 and up is invalid, and `i` is not advanced.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return kInvalid;
    }
    // The sequence spans i..i+extra, so its last byte must lie inside the text. Example: a 2-byte
    // sequence at i=0 in a 2-byte text passes, since 1 < 2.
    if (i + extra >= s.size()) return kInvalid;
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) return kInvalid;
        cp = (cp << 6) | (c & 0x3F);
    }
    // The minimum rejects overlong forms. For example, C0 80 decodes to 0, which is below 0x80.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
    // `i` advances only on success. Strict callers return at once, and lenient callers step past
    // bad input themselves.
    i += extra + 1;
    return cp;
}

// Decodes one code point at `i` of UTF-16, advancing it; kInvalid for an unpaired surrogate.
char32_t DecodeUtf16(std::u16string_view s, size_t& i) {
    const char16_t u = s[i];
    if (u < 0xD800 || u > 0xDFFF) {
        ++i;
        return u;
    }
    // A low surrogate first, or a high surrogate in the last unit, has no pair.
    if (u >= 0xDC00 || i + 1 >= s.size()) return kInvalid;
    const char16_t low = s[i + 1];
    if (low < 0xDC00 || low > 0xDFFF) return kInvalid;
    i += 2;
    // Example: D83D DE00 gives 0x10000 + ((0x3D << 10) | 0x200) = 0x1F600.
    return 0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | (low - 0xDC00));
}

// Only decoded code points arrive here, never a surrogate or anything above 0x10FFFF. Example:
// 0x1F600 minus 0x10000 is 0xF600, which splits into D83D and DE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Example: U+00E9 is below 0x800, giving 0xC0 | 3 = C3 and then 0x80 | 0x29 = A9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

template <typename Char, typename Text>
std::optional<size_t> CopyTerminated(const std::optional<Text>& converted, std::span<Char> out) {
    // The fill comes first so that every failure leaves `out` all zero, and a success is
    // terminated by that fill.
    std::fill(out.begin(), out.end(), Char{});
    if (!converted) {
        SetLastSystemError(static_cast<int>(kErrorInvalidText));
        return std::nullopt;
    }
    // Example: with room for 4 units, a 4-unit result fails with kErrorMoreData, while a 3-unit
    // result fits with out[3] left zero.
    if (converted->empty() || converted->size() >= out.size()) {
        SetLastSystemError(static_cast<int>(converted->empty() ? kErrorInvalidParameter : kErrorMoreData));
        return std::nullopt;
    }
    std::copy(converted->begin(), converted->end(), out.begin());
    return converted->size();
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view in) {
    std::u16string out;
    // Each code point takes no more UTF-16 units than it took UTF-8 bytes, so this reserve is
    // never too small.
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        const char32_t cp = DecodeUtf8(in, i);
        if (cp == kInvalid) return std::nullopt;
        AppendUtf16(out, cp);
    }
    return out;
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view in) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        const char32_t cp = DecodeUtf16(in, i);
        if (cp == kInvalid) return std::nullopt;
        AppendUtf8(out, cp);
    }
    return out;
}

std::optional<size_t> Utf8ToUtf16(std::string_view in, std::span<char16_t> out) {
    return CopyTerminated(Utf8ToUtf16(in), out);
}

std::optional<size_t> Utf16ToUtf8(std::u16string_view in, std::span<char> out) {
    return CopyTerminated(Utf16ToUtf8(in), out);
}

// wchar_t is UTF-32 on POSIX systems and UTF-16 on Windows: a wide text is then UTF-16 in
// wchar_t units, surrogate pairs and all.
inline constexpr bool kWideIsUtf16 = sizeof(wchar_t) == sizeof(char16_t);

std::optional<std::wstring> Utf8ToWide(std::string_view in) {
    std::wstring out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        const char32_t cp = DecodeUtf8(in, i);
        if (cp == kInvalid) return std::nullopt;
        // On Windows a code point beyond the BMP is split into a surrogate pair, as AppendUtf16
        // does. On POSIX systems each code point is one unit.
        if constexpr (kWideIsUtf16) {
            if (cp >= 0x10000) {
                out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
                out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
                continue;
            }
        }
        out.push_back(static_cast<wchar_t>(cp));
    }
    return out;
}

std::optional<std::string> WideToUtf8(std::wstring_view in) {
    std::string out;
    out.reserve(in.size());
    if constexpr (kWideIsUtf16) {
        // The wchar_t units are copied into a u16string so that DecodeUtf16 can be reused.
        const std::u16string units(in.begin(), in.end());
        const std::u16string_view view(units);
        for (size_t i = 0; i < view.size();) {
            const char32_t cp = DecodeUtf16(view, i);
            if (cp == kInvalid) return std::nullopt;
            AppendUtf8(out, cp);
        }
    } else {
        for (const wchar_t c : in) {
            const auto cp = static_cast<char32_t>(c);
            // Each 32-bit unit is one code point, so surrogates and values beyond 0x10FFFF are
            // rejected outright.
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
            AppendUtf8(out, cp);
        }
    }
    return out;
}

char32_t NextUtf8CodePoint(std::string_view text, size_t& i) {
    const char32_t cp = DecodeUtf8(text, i);
    if (cp != kInvalid) return cp;
    // Skipping a single byte lets the caller resynchronise on the next one. For example, a lone C3
    // at the end gives U+FFFD and moves `i` past it.
    ++i;
    return kReplacementCharacter;
}

std::string FieldToUtf8(std::span<const char16_t> field) {
    // The text stops at the first NUL or at the end of the field, so a field filled to its last
    // unit without a terminator still converts.
    const std::u16string_view text(field.data(), Utf16Length(field.data(), field.size()));
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t cp = DecodeUtf16(text, i);
        if (cp != kInvalid) {
            AppendUtf8(out, cp);
        } else {
            AppendUtf8(out, kReplacementCharacter);
            // Only the bad unit is skipped. Example: D800 0041 gives U+FFFD followed by 'A'.
            ++i;
        }
    }
    return out;
}

// A null text has length 0, and the scan never reads past `capacity` units.
size_t Utf16Length(const char16_t* text, size_t capacity) {
    if (text == nullptr) return 0;
    size_t n = 0;
    while (n < capacity && text[n] != u'\0') ++n;
    return n;
}

}  // namespace platform
