// The save dialog that asks for the target file of a download. GUI thread only.
#pragma once

#include <fx.h>

#include <string>
#include <string_view>

// `filter` is "description#pattern" (for example "Windows installation ISO (*.iso)#*.iso").
// Returns the chosen path (UTF-8), empty when the user cancelled or a text was unusable. A name
// chosen without an extension gets the filter's extension (".iso"), or else `defaultExtension`.
// An existing file is not asked about.
std::string SaveFileDialog(FXWindow* owner, const char* title, const char* filter,
                           const char* defaultExtension);

// The toolkit's pattern text for "description#pattern": the description when it names the
// pattern in parentheses already, else "description (pattern)".
std::string ToolkitPatternList(std::string_view filter);
// `path` with an extension added when its file name has none: the extension of `pattern`
// ("*.iso" -> ".iso") when it names one, else "." + `defaultExtension`.
std::string WithDefaultExtension(const std::string& path, std::string_view pattern,
                                 std::string_view defaultExtension);
