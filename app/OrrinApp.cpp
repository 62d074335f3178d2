/*
 * Application object that adds the program's start-up and shutdown to the toolkit's. After
 * FXApp::init, init adds saved toolkit settings, the reapplied interface language, the catalogue
 * translator and a normal font. exit saves the settings before leaving the loop. Initialize and
 * Uninitialize only toggle a flag.
 */
#include "app/OrrinApp.h"

#include "app/AppTranslator.h"
#include "app/MultiLanguage.h"
#include "app/NormalFont.h"
#include "app/ToolkitSettings.h"
#include "platform/InterfaceLanguage.h"
#include "platform/SystemError.h"

FXDEFMAP(OrrinApp)
OrrinAppMap[] = {
    FXMAPFUNC(SEL_COMMAND, OrrinApp::ID_QUIT_APP, FXApp::onCmdQuit),
};

FXIMPLEMENT(OrrinApp, FXApp, OrrinAppMap, ARRAYNUMBER(OrrinAppMap))

OrrinApp::OrrinApp() : FXApp("Application", "FoxDefault") {}

OrrinApp::OrrinApp(const FXString& name, const FXString& vendor) : FXApp(name, vendor) {}

OrrinApp::~OrrinApp() {
    Uninitialize();  // after main's own call this reports index 6, which nobody needs
    if (normalFont_) setNormalFont(stockFont_);
}

void OrrinApp::init(int& argc, char** argv, bool connect) {
    FXApp::init(argc, argv, connect);
    LoadToolkitSettings(*this);
    ReapplyInterfaceLanguage();
    setTranslator(new CAppTranslator(this));
    // Captured before the replacement is set, so the destructor can hand the toolkit its own font
    // back.
    stockFont_ = getNormalFont();
    normalFont_.reset(CreateNormalFont(this, platform::GetThreadLocale()));
    setNormalFont(normalFont_.get());
}

void OrrinApp::exit(FXint code) {
    SaveToolkitSettings(*this);
    FXApp::exit(code);
}

nRet OrrinApp::Initialize(FXMainWindow*) {
    initialized_ = 1;
    return 0;
}

nRet OrrinApp::Uninitialize() {
    if (initialized_ == 0) return MakeResult(__LINE__, kMsgNotInitialized, platform::LastSystemError());
    initialized_ = 0;
    return 0;
}
