// The main window's widgets, its first reset, the About command, closing, the architecture
// chooser and the clipboard. The list loads are in MainWndJobs.cpp, the download in
// MainWndDownload.cpp.
#include "ui/MainWnd.h"

#include <array>

#include "core/TraceSite.h"
#include "core/Translate.h"
#include "platform/Clipboard.h"
#include "platform/TextConversion.h"
#include "service/RoadTexts.h"
#include "ui/AboutDlg.h"
#include "ui/ExecProgressDlg.h"
#include "ui/HyperLink.h"
#include "ui/Images.h"
#include "ui/LinkTargets.h"
#include "ui/MessageBoxes.h"
#include "ui/NativeHandle.h"
#include "ui/TitleLabel.h"

// clang-format off
FXDEFMAP(CMainWnd) CMainWndMap[] = {
    FXMAPFUNC(SEL_TIMEOUT, CMainWnd::ID_TIMER_INIT, CMainWnd::onTimerInit),
    FXMAPFUNC(SEL_COMMAND, CMainWnd::ID_ABOUT, CMainWnd::onCmdAbout),
    FXMAPFUNC(SEL_CLOSE, 0, CMainWnd::onClose),
    FXMAPFUNC(SEL_COMMAND, CMainWnd::ID_VERSION, CMainWnd::onCmdVersion),
    FXMAPFUNC(SEL_COMMAND, CMainWnd::ID_EDITION, CMainWnd::onCmdEdition),
    FXMAPFUNC(SEL_COMMAND, CMainWnd::ID_LANGUAGE, CMainWnd::onCmdLanguage),
    FXMAPFUNC(SEL_COMMAND, CMainWnd::ID_ARCH, CMainWnd::onCmdArch),
    FXMAPFUNC(SEL_COMMAND, CMainWnd::ID_COPYLINK, CMainWnd::onCmdCopyLink),
    FXMAPFUNC(SEL_TIMEOUT, CMainWnd::ID_TIMER_DOWNLOAD, CMainWnd::onTimerDownload),
    FXMAPFUNC(SEL_COMMAND, CMainWnd::ID_DOWNLOAD, CMainWnd::onCmdDownload),
    FXMAPFUNC(SEL_CLIPBOARD_LOST, 0, CMainWnd::onClipboardLost),
    FXMAPFUNC(SEL_CLIPBOARD_REQUEST, 0, CMainWnd::onClipboardRequest),
};
// clang-format on
FXIMPLEMENT(CMainWnd, FXMainWindow, CMainWndMap, ARRAYNUMBER(CMainWndMap))

namespace {

constexpr TraceSite kTrace{".\\MainWnd"};
// The first reset waits 100 ms after create, so it runs once the shown window's event loop is
// turning.
constexpr FXuint kInitDelayMs = 100;
// COMBOBOX_STATIC makes each chooser a pick-only list whose text cannot be typed into.
constexpr FXuint kChooserOptions =
    COMBOBOX_STATIC | COMBOBOX_INSERT_LAST | FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL_X | LAYOUT_CENTER_Y;

// A row of the chooser area: 28 high, pads 4, spacings 4.
FXHorizontalFrame* Row(FXComposite* parent) {
    return new FXHorizontalFrame(parent, LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, 0, 0, 0, 28, 4, 4, 4, 4, 4, 4);
}

}  // namespace

CMainWnd::CMainWnd(FXApp* application, nimbrel::Settings settings, MainWndSeams seams)
    : FXMainWindow(application, Translate(kProductName), nullptr, nullptr,
                   DECOR_TITLE | DECOR_MINIMIZE | DECOR_CLOSE | DECOR_BORDER | DECOR_MENU, 0, 0, 500, 290, 0,
                   0, 0, 0, 0, 0),
      app(application),
      road_(settings, seams.web),
      settings_(std::move(settings)),
      seams_(std::move(seams)) {
    BuildWidgets();
    setTitle(Translate(kProductName));
}

CMainWnd::~CMainWnd() {
    // A download still running here would write into a window that is gone.
    StopDownloadForQuit();
    getApp()->removeTimeout(this, ID_TIMER_INIT);
    getApp()->removeTimeout(this, ID_TIMER_DOWNLOAD);
}

void CMainWnd::BuildWidgets() {
    // The tool tip shows the text after the tab in a widget's label. The copy button therefore
    // shows only its icon, with the two-line help as its tip.
    new FXToolTip(app, TOOLTIP_VARIABLE);
    icons_ = SetProgramIcons(this);
    titleIcon_ = std::make_unique<FXBMPIcon>(app, images::Title_bmp, kTransparentColour, IMAGE_ALPHACOLOR);
    aboutIcon_ =
        std::make_unique<FXGIFIcon>(app, images::AboutMenu_gif, kTransparentColour, IMAGE_ALPHACOLOR);
    copyIcon_ = std::make_unique<FXGIFIcon>(app, images::Copy_gif, kTransparentColour, IMAGE_ALPHACOLOR);
    linkIcon_ = std::make_unique<FXICOIcon>(app, images::HomeLink_ico, kTransparentColour, IMAGE_ALPHACOLOR);

    auto* main = new FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);

    // Header: the title (15 parts) and the menu bar (5 parts).
    auto* header =
        new FXHorizontalFrame(main, LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, 0, 0, 0, 32, 0, 0, 0, 0, 4, 4);
    auto* titleCell =
        new FXSpring(header, LAYOUT_FILL_X | LAYOUT_FILL_Y, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
    auto* menuCell = new FXSpring(header, LAYOUT_FILL_X | LAYOUT_FILL_Y, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
    auto* heading = new CTitleLabel(
        titleCell, Translate("Download Windows 8.1/10/11 ISO from Microsoft's official website"),
        titleIcon_.get(),
        ICON_BEFORE_TEXT | JUSTIFY_LEFT | JUSTIFY_BOTTOM | LAYOUT_SIDE_LEFT | LAYOUT_CENTER_Y, 0, 0, 0, 0, 0,
        0, 0, 0);
    heading->setTextColor(FXRGB(0, 0, 255));
    auto* menuBar = new FXMenuBar(menuCell, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 3, 3, 2, 2, 4, 4);
    // The pane is held by a unique_ptr because it is a popup rather than a child laid out in
    // menuCell.
    aboutPane_ = std::make_unique<FXMenuPane>(menuCell);
    new FXMenuCommand(aboutPane_.get(), Translate("&About..."), aboutIcon_.get(), this, ID_ABOUT);
    new FXMenuTitle(menuBar, Translate("&About"), nullptr, aboutPane_.get(), LAYOUT_RIGHT);

    // This frame only adds 5 pixels of space under the header.
    new FXHorizontalFrame(main, LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, 0, 0, 0, 5, 0, 0, 0, 0, 4, 4);

    new FXLabel(Row(main), Translate("Please select the Windows version you'd like to download"), nullptr,
                ICON_BEFORE_TEXT | JUSTIFY_LEFT | LAYOUT_FIX_HEIGHT | LAYOUT_CENTER_Y, 0, 0, 0, 24, 2, 2, 2,
                2);

    // Each item's data is its version index, which lets the handler read the choice without
    // relying on the translated text.
    versionBox = new FXComboBox(Row(main), 0, this, ID_VERSION, kChooserOptions, 0, 0, 0, 0, 2, 2, 2, 2);
    // An item per version of the road, in the order of their indexes, which the items carry:
    // Windows 8.1, 10, 11 and 11 for Arm64.
    for (int32_t version = 0; version < nimbrel::kVersionCount; ++version)
        versionBox->appendItem(Translate(nimbrel::VersionName(version)),
                               reinterpret_cast<void*>(static_cast<intptr_t>(version)));
    // All versions are visible at once, with no scrolling.
    versionBox->setNumVisible(nimbrel::kVersionCount);

    editionBox = new FXComboBox(Row(main), 0, this, ID_EDITION, kChooserOptions, 0, 0, 0, 0, 2, 2, 2, 2);

    auto* choiceRow = Row(main);
    languageBox = new FXComboBox(choiceRow, 0, this, ID_LANGUAGE, kChooserOptions, 0, 0, 0, 0, 2, 2, 2, 2);
    archBox = new FXComboBox(choiceRow, 0, this, ID_ARCH, kChooserOptions, 0, 0, 0, 0, 2, 2, 2, 2);

    auto* linkRow = Row(main);
    new FXLabel(linkRow, Translate("Download link:"), nullptr,
                JUSTIFY_LEFT | LAYOUT_FIX_HEIGHT | LAYOUT_CENTER_Y, 0, 0, 0, 24, 2, 2, 2, 2);
    // The field is read-only: it only shows the chosen link for reading and copying.
    linkField = new FXTextField(
        linkRow, 128, nullptr, 0,
        JUSTIFY_LEFT | FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL_X | LAYOUT_CENTER_Y | LAYOUT_SIDE_LEFT, 0, 0,
        0, 0, 2, 2, 2, 2);
    linkField->setEditable(FALSE);
    copyButton =
        new FXButton(linkRow,
                     Translate("\tCopy download link.\nThe download link is only valid for 24 hours and you "
                               "can download\n the ISO file using a third-party download tool."),
                     copyIcon_.get(), this, ID_COPYLINK,
                     BUTTON_TOOLBAR | FRAME_RAISED | FRAME_THICK | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT |
                         LAYOUT_CENTER_Y | LAYOUT_RIGHT,
                     0, 0, 24, 24, 2, 2, 2, 2);
    // The copy button stays disabled until onCmdArch shows a link.
    copyButton->disable();

    // This frame fills the leftover height, which pushes the progress row and the bottom row to
    // the bottom of the window.
    new FXHorizontalFrame(main, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);

    auto* progressRow =
        new FXVerticalFrame(main, LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, 0, 0, 0, 28, 4, 4, 4, 4, 4, 4);
    progressBar = new FXProgressBar(progressRow, nullptr, 0,
                                    PROGRESSBAR_PERCENTAGE | FRAME_THICK | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT,
                                    0, 0, 0, 20, 2, 2, 2, 2);
    progressBar->setTotal(100);

    auto* bottomRow = new FXHorizontalFrame(main, LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT | LAYOUT_BOTTOM, 0, 0, 0,
                                            40, 4, 4, 4, 4, 4, 4);
    downloadButton = new FXButton(bottomRow, Translate("Download"), nullptr, this, ID_DOWNLOAD,
                                  BUTTON_DEFAULT | FRAME_RAISED | FRAME_THICK | LAYOUT_FIX_WIDTH |
                                      LAYOUT_FIX_HEIGHT | LAYOUT_CENTER_Y | LAYOUT_RIGHT,
                                  0, 0, 100, 28, 2, 2, 2, 2);
    // The download button stays disabled until an architecture is chosen.
    downloadButton->disable();
    const LinkTarget home = DownloadPageLink();
    new CHyperLink(bottomRow, home.label, home.url, linkIcon_.get(), nullptr, 0,
                   ICON_BEFORE_TEXT | JUSTIFY_LEFT | LAYOUT_CENTER_Y, 0, 0, 0, 0, 2, 2, 2, 2);
}

void CMainWnd::create() {
    FXMainWindow::create();
    // The window is shown centred on the screen before the init timer is armed.
    show(PLACEMENT_SCREEN);
    app->addTimeout(this, ID_TIMER_INIT, kInitDelayMs);
}

// A cleared chooser is also disabled, so the user cannot open an empty list.
void CMainWnd::ResetChooser(FXComboBox* box) {
    box->clearItems();
    box->disable();
}

long CMainWnd::onTimerInit(FXObject*, FXSelector, void*) {
    ResetChooser(editionBox);
    ResetChooser(languageBox);
    ResetChooser(archBox);
    // A current item of -1 with notify set sends ID_VERSION to this window. onCmdVersion then runs
    // with no version chosen.
    versionBox->setCurrentItem(-1, TRUE);
    return 1;
}

long CMainWnd::onCmdAbout(FXObject*, FXSelector, void*) {
    ShowAboutDialog(app, this);
    return 1;
}

long CMainWnd::onClose(FXObject*, FXSelector, void*) {
    // The user is asked only while a download thread exists. Answering No returns 1, which
    // swallows the close and keeps the window open.
    if (downloadThread.joinable()) {
        // The caption is the product name as it is, untranslated.
        if (QuestionBox(this, MBOX_YES_NO, kProductName, Translate("Are you sure you want to quit?")) ==
            MBOX_CLICKED_NO)
            return 1;
        StopDownloadForQuit();
    }
    // Quitting ends the application's run loop; it does not only hide the window.
    app->exit(0);
    return 1;
}

long CMainWnd::onCmdArch(FXObject*, FXSelector, void*) {
    const FXint current = archBox->getCurrentItem();
    // With no architecture chosen, the link, copy button and download button go back to their
    // empty, disabled state.
    if (current < 0) {
        linkField->setText(FXString::null);
        copyButton->disable();
        downloadButton->setText(Translate("Download"));
        downloadButton->disable();
        return 1;
    }
    const auto* link = static_cast<const LinkRecord*>(archBox->getItemData(current));
    if (!link) {
        kTrace.Fail(kMsgNullPointer);
        return 1;
    }
    const auto url =
        platform::Utf16ToUtf8(std::u16string_view(link->url, platform::Utf16Length(link->url, 1024)));
    linkField->setText(url ? url->c_str() : "");
    // Moving the cursor to 0 makes the start of a long link the part that can be seen.
    linkField->setCursorPos(0);
    linkField->makePositionVisible(0);
    copyButton->enable();
    downloadButton->setText(Translate("Download"));
    downloadButton->enable();
    return 1;
}

long CMainWnd::onCmdCopyLink(FXObject*, FXSelector, void*) {
    // There are two ways to copy. Either the system keeps its own copy of the text, or this window
    // holds the selection and answers every request for it from clipboardText_.
    const bool systemKeepsText = platform::SystemKeepsClipboardText();
    // Emptying the clipboard first: whatever happens below, the old content is gone.
    clipboardText_ = FXString::null;
    if (hasClipboard()) releaseClipboard();
    if (systemKeepsText &&
        platform::SetClipboardText(NativeHandle(*this), nullptr) == platform::ClipboardOutcome::NotOpened)
        return 1;  // another program holds it open: nothing to do
    const FXString text = linkField->getText();
    // The conversion also acts as a check. A link longer than 1024 UTF-16 units, or one that is
    // not valid UTF-8, is traced, and nothing is copied.
    std::array<char16_t, 1024> wide{};
    const auto length = platform::Utf8ToUtf16(std::string_view(text.text(), text.length()), wide);
    if (!length) {
        kTrace.Fail(kMsgInvalidString);
        return 1;
    }
    if (systemKeepsText) {
        // The system keeps a copy: nothing more for the window to serve.
        const std::u16string_view copied(wide.data(), *length);
        if (platform::SetClipboardText(NativeHandle(*this), &copied) == platform::ClipboardOutcome::NoMemory)
            kTrace.Fail(kMsgOutOfMemory);
        return 1;
    }
    // UTF-8 is offered first; STRING serves requesters that know only Latin-1.
    const FXDragType types[] = {utf8Type, stringType};
    if (!acquireClipboard(types, ARRAYNUMBER(types))) {
        kTrace.Fail(kMsgSystemApi);
        return 1;
    }
    // The text is stored only once the window really owns the clipboard, so onClipboardRequest
    // never serves text the window did not claim.
    clipboardText_ = text;
    return 1;
}

long CMainWnd::onClipboardLost(FXObject* sender, FXSelector sel, void* ptr) {
    FXMainWindow::onClipboardLost(sender, sel, ptr);
    // Once another program takes the clipboard, the text is dropped, because no request can come
    // for it any more.
    clipboardText_ = FXString::null;
    return 1;
}

long CMainWnd::onClipboardRequest(FXObject* sender, FXSelector sel, void* ptr) {
    // The base class answers first. Only what it leaves unhandled is served here.
    if (FXMainWindow::onClipboardRequest(sender, sel, ptr)) return 1;
    const auto* event = static_cast<const FXEvent*>(ptr);
    if (event->target == utf8Type) {
        setDNDData(FROM_CLIPBOARD, event->target, clipboardText_);
        return 1;
    }
    if (event->target == stringType) {
        // STRING is Latin-1: what it cannot carry becomes "?" (a link never needs that).
        FXString latin1;
        for (FXint i = 0; i < clipboardText_.length(); i = clipboardText_.inc(i)) {
            const FXwchar c = clipboardText_.wc(i);
            // For example, "é" (0xE9) passes through, while "€" (0x20AC) becomes "?".
            latin1.append(static_cast<FXchar>(c < 0x100 ? c : '?'));
        }
        setDNDData(FROM_CLIPBOARD, event->target, latin1);
        return 1;
    }
    // Any other target is refused, with 0, so the requester can ask again in a type this window
    // offers.
    return 0;
}
