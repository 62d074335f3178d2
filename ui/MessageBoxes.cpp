/*
 * Shows the program's modal message boxes. Error, question and info boxes are built on a window or
 * on the application, each with its kind's image, the program's icons and title, border and menu
 * decorations, and give back what FXMessageBox::execute returns. ResultBoxTextOf turns a result
 * code into a caption and text: the product name and the code's message on success, "Error" and
 * the formatted failure otherwise. ShowResultBox shows that text on the owner when one is given,
 * else on the application.
 */
#include "ui/MessageBoxes.h"

#include <memory>
#include <type_traits>

#include "core/Translate.h"
#include "ui/Images.h"
#include "ui/ProgramIcon.h"

namespace {

enum class Kind { Error, Question, Info };

// Info also takes any value outside the three cases, since the switch falls through to the last
// return.
const unsigned char* ImageOf(Kind kind) {
    switch (kind) {
        case Kind::Error:
            return images::Error_gif;
        case Kind::Question:
            return images::Question_gif;
        case Kind::Info:
            break;
    }
    return images::Info_gif;
}

constexpr FXuint kDecorations = DECOR_TITLE | DECOR_BORDER | DECOR_MENU;

// The box is built on a window or on the application; everything else is the same.
template <class Owner>
FXuint ShowBox(Owner* owner, Kind kind, FXuint opts, const FXString& caption, const FXString& text) {
    FXApp* app = nullptr;
    if constexpr (std::is_same_v<Owner, FXApp>)
        app = owner;
    else
        app = owner->getApp();
    // The image and icons are locals: the box only borrows them, and execute is modal, so it
    // returns before they are destroyed.
    FXGIFIcon image(app, ImageOf(kind), kTransparentColour, IMAGE_ALPHACOLOR);
    const ProgramIcons icons{MakeProgramIcon(app), MakeProgramMiniIcon(app)};
    FXMessageBox box(owner, caption, text, &image, opts | kDecorations);
    box.setIcon(icons.icon.get());
    box.setMiniIcon(icons.miniIcon.get());
    return box.execute(PLACEMENT_OWNER);
}

}  // namespace

FXuint ErrorBox(FXWindow* owner, FXuint opts, const FXString& caption, const FXString& text) {
    return ShowBox(owner, Kind::Error, opts, caption, text);
}
FXuint ErrorBox(FXApp* app, FXuint opts, const FXString& caption, const FXString& text) {
    return ShowBox(app, Kind::Error, opts, caption, text);
}
FXuint QuestionBox(FXWindow* owner, FXuint opts, const FXString& caption, const FXString& text) {
    return ShowBox(owner, Kind::Question, opts, caption, text);
}
FXuint InfoBox(FXWindow* owner, FXuint opts, const FXString& caption, const FXString& text) {
    return ShowBox(owner, Kind::Info, opts, caption, text);
}
FXuint InfoBox(FXApp* app, FXuint opts, const FXString& caption, const FXString& text) {
    return ShowBox(app, Kind::Info, opts, caption, text);
}

ResultBoxText ResultBoxTextOf(nRet code) {
    if (IsSuccess(code)) return {true, Translate(kProductName), ResultMessage(code).c_str()};
    return {false, Translate("Error"), FormatFailure(code).c_str()};
}

void ShowResultBox(FXApp* app, nRet code, FXWindow* owner, const FXString& detail) {
    ResultBoxText box = ResultBoxTextOf(code);
    // A detail is added only to a failure. A success's box ignores it, so callers may pass one
    // either way.
    if (!box.success && !detail.empty()) box.text += "\n" + detail;
    if (box.success) {
        if (owner)
            InfoBox(owner, MBOX_OK, box.caption, box.text);
        else
            InfoBox(app, MBOX_OK, box.caption, box.text);
    } else if (owner) {
        ErrorBox(owner, MBOX_OK, box.caption, box.text);
    } else {
        ErrorBox(app, MBOX_OK, box.caption, box.text);
    }
}
