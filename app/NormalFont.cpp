#include "app/NormalFont.h"

#include <memory>

#include "platform/InterfaceLanguage.h"

namespace {

// One character of each script the interface or the site's language list shows beyond Latin.
constexpr FXwchar kCyrillic = 0x0416;   // Ж
constexpr FXwchar kIdeograph = 0x65E5;  // 日, Japanese and Chinese
constexpr FXwchar kKana = 0x3042;       // あ
constexpr FXwchar kHangul = 0xD55C;     // 한, a site display name

// Each of these covers Latin, Cyrillic, kana, hangul and the ideographs; Chinese prefers the
// simplified shapes.
constexpr char kCjkJapanese[] = "Noto Sans CJK JP";
constexpr char kCjkSimplifiedChinese[] = "Noto Sans CJK SC";

bool DrawsAll(const std::function<bool(FXwchar)>& canDraw) {
    for (const FXwchar c : {kCyrillic, kIdeograph, kKana, kHangul})
        if (!canDraw(c)) return false;
    return true;
}

std::unique_ptr<FXFont> MakeFont(FXApp* application, const FXString& face) {
    return std::make_unique<FXFont>(application, face, kNormalFontSize, FXFont::Normal, FXFont::Straight,
                                    FONTENCODING_DEFAULT, FXFont::NonExpanded, 0);
}

}  // namespace

std::optional<std::string> FallbackFace(uint32_t localeId, const std::function<bool(FXwchar)>& canDraw) {
    if (DrawsAll(canDraw)) return std::nullopt;
    const auto catalogue = platform::CatalogueNameForLocaleId(localeId);
    return std::string(catalogue && catalogue->starts_with("zh") ? kCjkSimplifiedChinese : kCjkJapanese);
}

FXFont* CreateNormalFont(FXApp* application, uint32_t localeId) {
    auto requested = MakeFont(application, kNormalFontFace);
    if (!application->isInitialized()) return requested.release();  // no display to ask
    requested->create();
    const auto draws = [](const FXFont& font) { return [&font](FXwchar c) { return font.hasChar(c) != 0; }; };
    const auto face = FallbackFace(localeId, draws(*requested));
    if (!face) return requested.release();
    auto fallback = MakeFont(application, face->c_str());
    fallback->create();
    // A machine without the fallback face keeps what it asked for.
    if (FallbackFace(localeId, draws(*fallback))) return requested.release();
    return fallback.release();
}
