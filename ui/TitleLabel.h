// The main window's heading: a label drawn in a font of its own ("times", 8 points, bold italic).
#pragma once

#include <fx.h>

#include <memory>

class CTitleLabel : public FXLabel {
    FXDECLARE(CTitleLabel)

  public:
    CTitleLabel(FXComposite* parent, const FXString& text, FXIcon* icon = nullptr, FXuint opts = LABEL_NORMAL,
                FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = DEFAULT_PAD,
                FXint pr = DEFAULT_PAD, FXint pt = DEFAULT_PAD, FXint pb = DEFAULT_PAD);

    void create() override;
    void detach() override;
    // The heading's size for the room its cell gives it (see FitTextToCell).
    FXint getDefaultWidth() override;
    FXint getDefaultHeight() override;

    long onPaint(FXObject* sender, FXSelector sel, void* ptr);

  protected:
    CTitleLabel() = default;

  private:
    // A heading wider than its cell (a long translation) is broken into two lines at the last
    // blank, or between CJK characters, where the first line still fits; the header is high enough
    // for two lines of the title font. Without that the toolkit would clip it at the cell's edge.
    void FitTextToCell();
    // The face the label draws with: "times" when it has every character of the text, else a face
    // of the same size and style that has them (a CJK heading cannot be drawn in a Latin face).
    void ChooseFaceForText();

    std::unique_ptr<FXFont> titleFont_;
    FXString fullText_;
};
