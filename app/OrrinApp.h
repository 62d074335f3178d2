// The program's application object: owns the event loop, the timeouts, the translator and the
// normal font. main creates one, and deletes it after the event loop. UI thread only.
#pragma once

#include <fx.h>

#include <cstdint>
#include <memory>

#include "core/ResultCode.h"

class OrrinApp : public FXApp {
    FXDECLARE(OrrinApp)

  protected:
    // For the toolkit's class factory only.
    OrrinApp();

  public:
    // Message identifiers: the one command, which leaves the event loop. Kept clear of FXApp's own.
    enum { ID_QUIT_APP = 5 };

    OrrinApp(const FXString& name, const FXString& vendor);
    OrrinApp(const OrrinApp&) = delete;
    OrrinApp& operator=(const OrrinApp&) = delete;
    ~OrrinApp() override;

    // The toolkit's initialisation, then the interface language applied again (the toolkit resets
    // the locale from the environment), the catalogue translator and the normal font.
    void init(int& argc, char** argv, bool connect = true) override;
    // Keeps the toolkit's per-user settings under the XDG config home, then leaves the event loop.
    void exit(FXint code = 0) override;

    // Marks the object initialised; the window is not used. Returns 0.
    nRet Initialize(FXMainWindow* mainWindow);
    // Clears the mark; message index 6 when the object was not initialised.
    nRet Uninitialize();

  private:
    uint32_t initialized_ = 0;
    // The toolkit neither frees a normal font it is given nor lets go of its own: the application
    // keeps both and gives the toolkit its own back before freeing the other.
    FXFont* stockFont_ = nullptr;
    std::unique_ptr<FXFont> normalFont_;
};
