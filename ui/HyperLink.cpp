/*
 * Draws a label as an underlined link and opens its address when it is left-clicked. onPaint
 * paints the background, an optional icon and the text, blue or red depending on the visited flag.
 * onLeftBtnPress either forwards a command to the target, when there is no address, or passes the
 * address to the desktop's default handler. Either way it then marks the link visited and
 * repaints.
 */
#include "ui/HyperLink.h"

#include <array>

#include "platform/OpenAddress.h"
#include "platform/TextConversion.h"

// clang-format off
FXDEFMAP(CHyperLink) CHyperLinkMap[] = {
    FXMAPFUNC(SEL_PAINT, 0, CHyperLink::onPaint),
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, CHyperLink::onLeftBtnPress),
};
// clang-format on
FXIMPLEMENT(CHyperLink, FXLabel, CHyperLinkMap, ARRAYNUMBER(CHyperLinkMap))

namespace {

constexpr FXColor kUnvisited = FXRGB(0, 0, 255);
constexpr FXColor kVisited = FXRGB(255, 0, 0);
// An address longer than this many UTF-16 units (with the terminator) is not opened.
constexpr size_t kAddressCapacity = 260;

}  // namespace

// Target and selector are stored so that a click on a link without an address can forward a
// command. The hand cursor marks the label as clickable.
CHyperLink::CHyperLink(FXComposite* composite, const FXString& text, const FXString& address, FXIcon* ic,
                       FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y, FXint w, FXint h,
                       FXint pl, FXint pr, FXint pt, FXint pb)
    : FXLabel(composite, text, ic, opts, x, y, w, h, pl, pr, pt, pb), url(address) {
    setTarget(tgt);
    setSelector(sel);
    setDefaultCursor(getApp()->getDefaultCursor(DEF_HAND_CURSOR));
}

long CHyperLink::onPaint(FXObject*, FXSelector, void* ptr) {
    FXDCWindow dc(this, static_cast<FXEvent*>(ptr));
    // An empty label paints nothing at all, not even the background.
    if (label.empty()) return 1;
    dc.setForeground(backColor);
    dc.fillRectangle(0, 0, width, height);
    FXint textX = 2;
    if (icon) {
        dc.drawIcon(icon, 2, (height - icon->getHeight()) / 2);
        // The text starts 2 pixels after the icon. A 16-pixel-wide icon, for example, puts the
        // text at x = 20.
        textX = 2 + icon->getWidth() + 2;
    }
    const FXint textWidth = font->getTextWidth(label);
    const FXint textHeight = font->getTextHeight(label);
    const FXint textY = (height - textHeight) / 2;
    dc.setFont(font);
    dc.setForeground(visited ? kVisited : kUnvisited);
    drawLabel(dc, label, hotoff, textX, textY, textWidth, textHeight);
    // A 1-pixel underline, one row below the baseline, as wide as the text.
    dc.fillRectangle(textX, textY + font->getFontAscent() + 1, textWidth, 1);
    return 1;
}

long CHyperLink::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
    // Focus moves to the link before it acts, as it would for a button.
    handle(this, FXSEL(SEL_FOCUS_SELF, 0), ptr);
    if (url.empty()) {
        if (target) target->tryHandle(this, FXSEL(SEL_COMMAND, message), nullptr);
    } else {
        std::array<char16_t, kAddressCapacity> address{};
        // The UTF-16 conversion only tests the address's length. An address that does not fit in
        // 260 units returns 0 and leaves the link unvisited.
        if (!platform::Utf8ToUtf16(std::string_view(url.text(), url.length()), address)) return 0;
        // Whether the handler could open it is not reported: the link still counts as visited.
        platform::OpenWithDefaultHandler(std::string(url.text(), url.length()));
    }
    visited = 1;
    update();
    return 1;
}
