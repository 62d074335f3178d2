// The main window. A bare window of the right size and title, so that the start-up can run; the
// full window with its choosers replaces it.
#pragma once

#include <fx.h>

class CMainWnd : public FXMainWindow {
    FXDECLARE(CMainWnd)

  protected:
    CMainWnd() = default;

  public:
    explicit CMainWnd(FXApp* application);
    void create() override;
};
