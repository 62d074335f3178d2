// The message boxes (error, question, information) and the box that shows a result code.
// GUI thread only. Each returns the button pressed (MBOX_CLICKED_*).
#pragma once

#include <fx.h>

#include "core/ResultCode.h"

FXuint ErrorBox(FXWindow* owner, FXuint opts, const FXString& caption, const FXString& text);
FXuint ErrorBox(FXApp* app, FXuint opts, const FXString& caption, const FXString& text);
FXuint QuestionBox(FXWindow* owner, FXuint opts, const FXString& caption, const FXString& text);
FXuint InfoBox(FXWindow* owner, FXuint opts, const FXString& caption, const FXString& text);
FXuint InfoBox(FXApp* app, FXuint opts, const FXString& caption, const FXString& text);

// A success code as its message under the product name (information box); a failure as
// "message(0x%016llX)" under "Error" (error box), with `detail` on the lines below when it is not
// empty. Without an owner the box belongs to the application.
void ShowResultBox(FXApp* app, nRet code, FXWindow* owner, const FXString& detail = FXString::null);

// The text and caption ShowResultBox shows for a code.
struct ResultBoxText {
    bool success;
    FXString caption;
    FXString text;
};
ResultBoxText ResultBoxTextOf(nRet code);
