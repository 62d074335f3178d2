#include "ui/MainWnd.h"

#include "app/Translate.h"

FXIMPLEMENT(CMainWnd, FXMainWindow, nullptr, 0)

CMainWnd::CMainWnd(FXApp* application)
    : FXMainWindow(application, Translate(kProductName), nullptr, nullptr,
                   DECOR_TITLE | DECOR_MINIMIZE | DECOR_CLOSE | DECOR_BORDER | DECOR_MENU, 0, 0, 500, 290, 0,
                   0, 0, 0, 0, 0) {}

void CMainWnd::create() {
    FXMainWindow::create();
    show(PLACEMENT_SCREEN);
}
