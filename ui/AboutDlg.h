// The About dialog: program picture, name, version text and three links. GUI thread only.
#pragma once

#include <fx.h>

#include <cstdint>
#include <string>

// Builds, runs (modally, over `owner`) and destroys the About dialog.
void ShowAboutDialog(FXApp* app, FXWindow* owner);

// The dialog's version text: a line break, the version line, the rights notice. A release with
// revision 0 shows no kind word (two blanks before the parenthesis).
std::string AboutVersionText(int32_t major, int32_t minor, int32_t revision, int32_t kind);
