// The program's normal font: the requested face when it can draw the interface language and the
// site's display names, else a face that can. The toolkit draws each widget with one font and does
// no per-glyph fallback, so a face without CJK shows Japanese and Chinese as boxes.
#pragma once

#include <fx.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The face the program asks for, and its size in points.
inline constexpr char kNormalFontFace[] = "Segoe UI";
inline constexpr FXuint kNormalFontSize = 9;

// A face to use instead of one that draws exactly what `canDraw` says, for the interface language
// `localeId`; none when that face serves.
std::optional<std::string> FallbackFace(uint32_t localeId, const std::function<bool(FXwchar)>& canDraw);

// The normal font, created when the application is connected to its display. UI thread, in init.
FXFont* CreateNormalFont(FXApp* application, uint32_t localeId);
