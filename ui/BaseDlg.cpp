/*
 * Registers CBaseDlg with the toolkit so that its cancel command reaches onCmdCancel, and gives
 * each dialog the program icons when it is constructed.
 */
#include "ui/BaseDlg.h"

// clang-format off
FXDEFMAP(CBaseDlg) CBaseDlgMap[] = {
    FXMAPFUNC(SEL_COMMAND, FXDialogBox::ID_CANCEL, CBaseDlg::onCmdCancel),
};
// clang-format on
FXIMPLEMENT(CBaseDlg, FXDialogBox, CBaseDlgMap, ARRAYNUMBER(CBaseDlgMap))

CBaseDlg::CBaseDlg(FXWindow* ownerWindow, const FXString& caption, FXuint opts, FXint x, FXint y, FXint w,
                   FXint h, FXint pl, FXint pr, FXint pt, FXint pb, FXint hs, FXint vs)
    : FXDialogBox(ownerWindow, caption, opts, x, y, w, h, pl, pr, pt, pb, hs, vs),
      icons_(SetProgramIcons(this)) {}

// Forwards the call unchanged, so subclasses start from the base behaviour.
long CBaseDlg::onCmdCancel(FXObject* sender, FXSelector sel, void* ptr) {
    return FXDialogBox::onCmdCancel(sender, sel, ptr);
}
