// An underlined label that opens an address with the desktop's default handler when clicked:
// blue until its first click, red afterwards.
#pragma once

#include <fx.h>

#include <cstdint>

class CHyperLink : public FXLabel {
    FXDECLARE(CHyperLink)

  public:
    // `url` (UTF-8) may be empty: a click then sends SEL_COMMAND with `sel` to `target`.
    CHyperLink(FXComposite* parent, const FXString& text, const FXString& url, FXIcon* icon = nullptr,
               FXObject* target = nullptr, FXSelector sel = 0, FXuint opts = LABEL_NORMAL, FXint x = 0,
               FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = DEFAULT_PAD, FXint pr = DEFAULT_PAD,
               FXint pt = DEFAULT_PAD, FXint pb = DEFAULT_PAD);

    long onPaint(FXObject* sender, FXSelector sel, void* ptr);
    long onLeftBtnPress(FXObject* sender, FXSelector sel, void* ptr);

    const FXString& getUrl() const { return url; }
    bool isVisited() const { return visited != 0; }

  protected:
    CHyperLink() = default;

  private:
    int32_t visited = 0;
    FXString url;
};
