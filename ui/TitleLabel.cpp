/*
 * A label that draws its heading in a font of its own and rewraps the text to fit its packer cell.
 * The constructor makes the "times" font and keeps the unwrapped text in fullText_. create()
 * realizes that font and may swap in a fallback face. Every default-size query rebuilds the shown
 * text from fullText_ first, so the reported size matches the cell's current width.
 */
#include "ui/TitleLabel.h"

#include "ui/FontFallback.h"

// clang-format off
FXDEFMAP(CTitleLabel) CTitleLabelMap[] = {
    FXMAPFUNC(SEL_PAINT, 0, CTitleLabel::onPaint),
};
// clang-format on
FXIMPLEMENT(CTitleLabel, FXLabel, CTitleLabelMap, ARRAYNUMBER(CTitleLabelMap))

CTitleLabel::CTitleLabel(FXComposite* composite, const FXString& text, FXIcon* ic, FXuint opts, FXint x,
                         FXint y, FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXLabel(composite, text, ic, opts, x, y, w, h, pl, pr, pt, pb),
      titleFont_(std::make_unique<FXFont>(getApp(), "times", 8, FXFont::Bold, FXFont::Italic,
                                          FONTENCODING_DEFAULT, FXFont::NonExpanded, 0)) {
    setFont(titleFont_.get());
    fullText_ = text;
}

void CTitleLabel::create() {
    FXLabel::create();
    // The font is created before ChooseFaceForText tests whether it draws the text.
    titleFont_->create();
    ChooseFaceForText();
}

void CTitleLabel::detach() {
    FXLabel::detach();
    // The owned font is detached along with the label, so a later create() can realize both again.
    titleFont_->detach();
}

long CTitleLabel::onPaint(FXObject* sender, FXSelector sel, void* ptr) {
    return FXLabel::onPaint(sender, sel, ptr);
}

void CTitleLabel::ChooseFaceForText() {
    if (FontDrawsText(*titleFont_, getText())) return;
    auto fallback = std::make_unique<FXFont>(getApp(), kWideCoverageFace, 8, FXFont::Bold, FXFont::Italic,
                                             FONTENCODING_DEFAULT, FXFont::NonExpanded, 0);
    fallback->create();
    // When the fallback cannot draw the text either, the original font stays and the fallback is
    // freed at scope exit.
    if (!FontDrawsText(*fallback, getText())) return;
    // The label is switched to the new font before the move frees the old one, so it never points
    // at a freed font.
    setFont(fallback.get());
    titleFont_ = std::move(fallback);
}

namespace {

bool IsCjk(FXwchar c) {
    return c >= 0x2E80 && c <= 0x9FFF;
}

}  // namespace

FXint CTitleLabel::getDefaultWidth() {
    FitTextToCell();
    return FXLabel::getDefaultWidth();
}

FXint CTitleLabel::getDefaultHeight() {
    FitTextToCell();
    return FXLabel::getDefaultHeight();
}

void CTitleLabel::FitTextToCell() {
    auto* cell = dynamic_cast<FXPacker*>(getParent());
    // Before layout, or outside a packer, there is nothing to fit, and label keeps what it held.
    if (!cell || !font || cell->getWidth() <= 1) return;
    const FXint iconRoom = icon ? icon->getWidth() + 4 : 0;
    // Example: cell width 200, cell pads 2+2, label pads 2+2, border 1 and a 16-pixel icon give
    // room = 200-4-4-2-20 = 170.
    const FXint room = cell->getWidth() - cell->getPadLeft() - cell->getPadRight() - padleft - padright -
                       2 * border - iconRoom;
    // Starting from the full text each time lets a widened cell go back to one line.
    label = fullText_;
    if (font->getTextWidth(fullText_) <= room) return;
    // The last break whose first line fits.
    for (FXint i = fullText_.length(); i > 0; i = fullText_.dec(i)) {
        const FXint previous = fullText_.dec(i);
        const FXwchar before = fullText_.wc(previous),
                      after = fullText_.wc(i < fullText_.length() ? i : previous);
        const bool atBlank = after == ' ';
        const bool betweenCjk = i < fullText_.length() && (IsCjk(before) || IsCjk(after));
        if (!atBlank && !betweenCjk) continue;
        // For "Save ISO" at i = 4, head is "Save" and tail "ISO", each trimmed of the blank.
        FXString head = fullText_.left(i), tail = fullText_.right(fullText_.length() - i);
        head.trim();
        tail.trim();
        // If no break gives a head that fits, label stays the full text.
        if (font->getTextWidth(head) <= room) {
            label = head + "\n" + tail;
            return;
        }
    }
}
