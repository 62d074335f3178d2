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

    long onPaint(FXObject* sender, FXSelector sel, void* ptr);

  protected:
    CTitleLabel() = default;

  private:
    // The face the label draws with: "times" when it has every character of the text, else a face
    // of the same size and style that has them (a CJK heading cannot be drawn in a Latin face).
    void ChooseFaceForText();

    std::unique_ptr<FXFont> titleFont_;
};
