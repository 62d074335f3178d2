/*
 * Builds the one toolkit application of a test run, with the normal font that MakeNormalFont
 * chooses. It keeps a file-level pointer to that application, which Get returns. The pointer is
 * null before construction and after destruction.
 */
#include "tests/gui/GuiTestApp.h"

#include "ui/FontFallback.h"

namespace guitest {

namespace {
FXApp* gApp = nullptr;
}

std::unique_ptr<FXFont> MakeNormalFont(FXApp* app, const FXString& sample) {
    auto font = std::make_unique<FXFont>(app, "Segoe UI", 9, FXFont::Normal, FXFont::Straight,
                                         FONTENCODING_DEFAULT, FXFont::NonExpanded, 0);
    font->create();
    // The choosers show the site's own language names, Chinese and Japanese among them.
    if (FontDrawsText(*font, sample + "中文日本語")) return font;
    auto wide = std::make_unique<FXFont>(app, kWideCoverageFace, 9, FXFont::Normal, FXFont::Straight,
                                         FONTENCODING_DEFAULT, FXFont::NonExpanded, 0);
    wide->create();
    return wide;
}

TestApp::TestApp(int& argc, char** argv) : app_(std::make_unique<FXApp>("Nimbrel", "Nimbrel")) {
    app_->init(argc, argv);
    font_ = MakeNormalFont(app_.get(), "Nimbrel");
    app_->setNormalFont(font_.get());
    app_->create();
    gApp = app_.get();
}

TestApp::~TestApp() {
    gApp = nullptr;
}

FXApp* TestApp::Get() {
    return gApp;
}

}  // namespace guitest
