/*
 * Builds the About dialog's version text and layout, then runs the dialog modally. KindText turns
 * the build kind into a translated word, and AboutVersionText puts it together with the version
 * numbers, build date and notice year. ShowAboutDialog places the picture, the name, a separator,
 * the version label, three links and an OK button in a CBaseDlg. It then blocks in execute until
 * the dialog is accepted or closed. Link labels and targets come from LinkTargets, so this code
 * decides only where they go.
 */
#include "ui/AboutDlg.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/AppVersion.h"
#include "core/Translate.h"
#include "ui/BaseDlg.h"
#include "ui/HyperLink.h"
#include "ui/Images.h"
#include "ui/LinkTargets.h"

namespace {

// The year of the rights notice; the version line names the build's own date (BuildDate()).
constexpr int kNoticeYear = 2023;
// Kind 2 is the only kind that drops its word when the revision is 0.
constexpr int32_t kKindRelease = 2;

// Maps 0, 1 and 2 to their translated words; any other kind gives an empty word, so the version
// line then shows a blank where the word would be.
const char* KindText(int32_t kind) {
    switch (kind) {
        case 0:
            return Translate("Alpha");
        case 1:
            return Translate("Beta");
        case kKindRelease:
            // TRANSLATORS: the kind of a finished, published build, as opposed to "Alpha" and "Beta" (a
            // release build, not "final" or "last"). Shown after the version number when the revision is 1 or
            // more, e.g. "Version 1.0 Release 3".
            return Translate("Release");
        default:
            return "";
    }
}

}  // namespace

std::string AboutVersionText(int32_t major, int32_t minor, int32_t revision, int32_t kind) {
    // The word is copied into 64 bytes, so a translation longer than 63 bytes is cut short.
    char kindText[64] = {};
    std::snprintf(kindText, sizeof kindText, "%s", KindText(kind));
    char text[512] = {};
    // Examples: 1, 0, 0, kind 1 gives "Version 1.0 Beta (Build: …)". 1, 0, 3, kind 2 gives
    // "Version 1.0 Release 3 (Build: …)".
    if (revision == 0) {
        // A release shows no kind word at all.
        std::snprintf(text, sizeof text,
                      Translate("\nVersion %d.%d %s (Build: %s)\nCopyright (C) %d The Nimbrel authors.\nFree "
                                "software: no warranty of any kind."),
                      major, minor, kind == kKindRelease ? "" : kindText, BuildDate(), kNoticeYear);
    } else {
        // A translated format must keep the same conversions in the same order, because snprintf
        // takes the arguments as they are listed here. The result is cut at 511 bytes.
        std::snprintf(
            text, sizeof text,
            Translate("\nVersion %d.%d %s %d (Build: %s)\nCopyright (C) %d The Nimbrel authors.\nFree "
                      "software: no warranty of any kind."),
            major, minor, kindText, revision, BuildDate(), kNoticeYear);
    }
    return text;
}

void ShowAboutDialog(FXApp* app, FXWindow* owner) {
    FXString title;
    title.format(Translate("About %s"), Translate(kProductName));

    // The images live as long as the dialog.
    FXBMPIcon picture(app, images::About_bmp, kTransparentColour, IMAGE_ALPHACOLOR);
    // These icons are declared before the dialog, so they are destroyed after it; the labels and
    // links keep pointers to them.
    FXGIFIcon readmeIcon(app, images::ReadmeLink_gif, kTransparentColour, IMAGE_ALPHACOLOR);
    FXGIFIcon logIcon(app, images::LogLink_gif, kTransparentColour, IMAGE_ALPHACOLOR);
    FXGIFIcon siteIcon(app, images::SiteLink_gif, kTransparentColour, IMAGE_ALPHACOLOR);

    // The child widgets created with new below are owned by the dialog and are destroyed with it
    // when this function returns.
    CBaseDlg dialog(owner, title, DECOR_TITLE | DECOR_BORDER | DECOR_CLOSE | DECOR_MENU, 0, 0, 0, 0, 10, 0, 0,
                    0, 0, 0);
    new FXLabel(&dialog, FXString::null, &picture, FRAME_THICK | LAYOUT_CENTER_Y | LAYOUT_SIDE_LEFT, 0, 0, 0,
                0, 0, 0, 0, 0);
    auto* right = new FXVerticalFrame(&dialog, LAYOUT_SIDE_RIGHT | LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0,
                                      10, 10, 10, 10, 0, 0);
    new FXLabel(right, Translate(kProductName), nullptr, ICON_BEFORE_TEXT | JUSTIFY_LEFT | LAYOUT_FILL_X, 0,
                0, 0, 0, 2, 2, 2, 2);
    new FXHorizontalSeparator(right, SEPARATOR_GROOVE | LAYOUT_FILL_X, 0, 0, 0, 0, 1, 1, 0, 0);

    int32_t major = 0, minor = 0, revision = 0, kind = 0;
    GetAppVersion(major, minor, revision, kind);
    new FXLabel(right, AboutVersionText(major, minor, revision, kind).c_str(), nullptr,
                JUSTIFY_LEFT | LAYOUT_FILL_X, 0, 0, 0, 0, 2, 2, 2, 2);

    constexpr FXuint kLinkOptions = ICON_BEFORE_TEXT | JUSTIFY_LEFT;
    // The row has a fixed height of 20 and holds the README and log links side by side. The site
    // link goes on its own line under them.
    auto* links =
        new FXHorizontalFrame(right, LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, 0, 0, 0, 20, 0, 0, 0, 0, 4, 4);
    const LinkTarget readme = ReadmeLink();
    const LinkTarget log = TraceLogFolderLink();
    const LinkTarget site = SoftwareDownloadLink();
    new CHyperLink(links, readme.label, readme.url, &readmeIcon, nullptr, 0, kLinkOptions, 0, 0, 0, 0, 2, 2,
                   2, 2);
    new CHyperLink(links, log.label, log.url, &logIcon, nullptr, 0, kLinkOptions, 0, 0, 0, 0, 2, 2, 2, 2);
    new CHyperLink(right, site.label, site.url, &siteIcon, nullptr, 0, kLinkOptions, 0, 0, 0, 0, 2, 2, 2, 2);

    auto* ok =
        new FXButton(right, Translate("&OK"), nullptr, &dialog, FXDialogBox::ID_ACCEPT,
                     BUTTON_DEFAULT | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT, 0, 0, 0, 0, 32, 32, 2, 2);
    // The window must be created before setFocus can take effect. The OK button sends ID_ACCEPT,
    // which ends the modal run.
    dialog.create();
    ok->setFocus();
    dialog.execute(PLACEMENT_OWNER);
}
