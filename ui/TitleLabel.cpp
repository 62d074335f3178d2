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
}

void CTitleLabel::create() {
    FXLabel::create();
    titleFont_->create();
    ChooseFaceForText();
}

void CTitleLabel::detach() {
    FXLabel::detach();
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
    if (!FontDrawsText(*fallback, getText())) return;
    setFont(fallback.get());
    titleFont_ = std::move(fallback);
}
