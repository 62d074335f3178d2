// Whether a font can draw a text. The toolkit draws each widget with one face and has no per-glyph
// fallback, so a face without a script's characters shows boxes.
#pragma once

#include <fx.h>

// A face that covers Latin, Cyrillic and the CJK scripts (fonts-noto-cjk).
inline constexpr char kWideCoverageFace[] = "Noto Sans CJK JP";

// True when the created font has a glyph for every character of the UTF-8 text.
inline bool FontDrawsText(const FXFont& font, const FXString& text) {
    for (FXint i = 0; i < text.length(); i = text.inc(i)) {
        const FXwchar c = text.wc(i);
        if (c >= 0x20 && !font.hasChar(c)) return false;
    }
    return true;
}
