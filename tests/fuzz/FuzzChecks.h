// What every record must hold whatever the input: each text field terminated within its size,
// zero after the terminator, and well-formed UTF-16. A breach aborts so the fuzzer reports it.
#pragma once

#include <cstdlib>
#include <span>
#include <string_view>

#include "platform/TextConversion.h"

inline void CheckTextField(std::span<const char16_t> field) {
    size_t end = 0;
    while (end < field.size() && field[end] != u'\0') ++end;
    if (end == field.size()) std::abort();  // not terminated
    for (size_t i = end; i < field.size(); ++i)
        if (field[i] != u'\0') std::abort();  // garbage after the terminator
    for (size_t i = 0; i < end; ++i) {
        const char16_t u = field[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= end || field[i + 1] < 0xDC00 || field[i + 1] > 0xDFFF) std::abort();  // half a pair
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            std::abort();  // a low surrogate alone
        }
    }
}

// The site's refusal text as the client keeps it: bounded, valid UTF-8, one line.
inline void CheckRefusal(std::string_view text) {
    if (text.size() > 1024) std::abort();
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20) std::abort();
    if (!platform::Utf8ToUtf16(text)) std::abort();
}
