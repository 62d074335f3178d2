// The base of the program's dialogs: an FXDialogBox that shows the program icon.
#pragma once

#include <fx.h>

#include "ui/ProgramIcon.h"

class CBaseDlg : public FXDialogBox {
    FXDECLARE(CBaseDlg)

  public:
    CBaseDlg(FXWindow* ownerWindow, const FXString& caption, FXuint opts = DECOR_TITLE | DECOR_BORDER,
             FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = 10, FXint pr = 10, FXint pt = 10,
             FXint pb = 10, FXint hs = 4, FXint vs = 4);

    // Ends the modal run with 0 and hides the dialog, as FXDialogBox does.
    long onCmdCancel(FXObject* sender, FXSelector sel, void* ptr);

  protected:
    CBaseDlg() = default;

  private:
    ProgramIcons icons_;
};
