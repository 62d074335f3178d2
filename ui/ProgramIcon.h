// The program icon and the other embedded images as toolkit icons. The toolkit reads only the
// first image of an ICO file, so the entry of the wanted size is cut out of the program's
// multi-size icon first.
#pragma once

#include <fx.h>

#include <memory>
#include <vector>

// The transparent colour of every image of the program.
inline constexpr FXColor kTransparentColour = FXRGB(192, 192, 192);

// The program icon's image of `side` pixels (48, 32 or 16) as a one-image ICO file.
std::vector<unsigned char> ProgramIconImage(unsigned side);

// The program icon (48x48) and its mini icon (16x16), owned by the caller.
std::unique_ptr<FXICOIcon> MakeProgramIcon(FXApp* app);
std::unique_ptr<FXICOIcon> MakeProgramMiniIcon(FXApp* app);

// Sets both icons of a top-level window; the window keeps them as long as `holder` lives.
struct ProgramIcons {
    std::unique_ptr<FXICOIcon> icon;
    std::unique_ptr<FXICOIcon> miniIcon;
};
ProgramIcons SetProgramIcons(FXTopWindow* window);
