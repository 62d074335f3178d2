// Conversions between UTF-8, UTF-16 and wide text.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Converts into a fixed array with its terminator; the units after it are zero. Fails (returns
// nullopt, leaves `out` all zero, the last system error kErrorInvalidText, kErrorInvalidParameter
// for an empty input or kErrorMoreData, see SystemError.h) when the input is empty, is not valid
// UTF-8/UTF-16, or does not fit together with the terminator. Never truncates.
// Returns the number of units written, without the terminator.
std::optional<size_t> Utf8ToUtf16(std::string_view in, std::span<char16_t> out);
std::optional<size_t> Utf16ToUtf8(std::u16string_view in, std::span<char> out);
// Unbounded forms; nullopt on invalid input. An empty input gives an empty result.
std::optional<std::u16string> Utf8ToUtf16(std::string_view in);
std::optional<std::string> Utf16ToUtf8(std::u16string_view in);
// The platform's wide text to and from UTF-8; nullopt on invalid input. wchar_t is UTF-32 on POSIX
// systems and UTF-16 on Windows (a character beyond the BMP takes a surrogate pair there; an
// unpaired surrogate is invalid on both).
std::optional<std::wstring> Utf8ToWide(std::string_view in);
std::optional<std::string> WideToUtf8(std::wstring_view in);
// Length of a terminated UTF-16 text within at most `capacity` units.
size_t Utf16Length(const char16_t* text, size_t capacity);
// The lenient mode, for text taken as it comes (pages, records on their way to the screen):
// whatever is not valid becomes U+FFFD instead of failing the whole text.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;
// One code point of UTF-8 at `i`, advancing past it; a malformed, overlong or surrogate sequence
// gives U+FFFD and advances one byte. `i` must be inside the text.
char32_t NextUtf8CodePoint(std::string_view text, size_t& i);
// A record's UTF-16 field (up to its terminator or the field's end) as UTF-8; an unpaired
// surrogate becomes U+FFFD. Fixed arrays convert to the span by themselves.
std::string FieldToUtf8(std::span<const char16_t> field);

}  // namespace platform
