// The save dialog that asks for the target file of a download. GUI thread only.
#pragma once

#include <fx.h>

#include <functional>
#include <string>
#include <string_view>

// `filter` is "description#pattern" (for example "Windows installation ISO (*.iso)#*.iso").
// The dialog opens on `proposedPath` (its folder, and its name in the name field) when one is
// given. Returns the chosen path (UTF-8), empty when the user cancelled or a text was unusable. A
// name chosen without an extension gets the filter's extension (".iso"), or else
// `defaultExtension`. When the chosen file exists, a question asks whether to replace it; No
// gives the empty text, as a cancel does. `asksItself` names the existing files the caller asks
// its own question about (a part of the same image that may be continued): no replace question
// for those.
std::string SaveFileDialog(FXWindow* owner, const char* title, const char* filter,
                           const char* defaultExtension, const std::string& proposedPath = {},
                           const std::function<bool(const std::string&)>& asksItself = {});

// Where the save dialog proposes to put `fileName`: the folder of the last download (remembered in
// the application's registry, so also from an earlier run) while it exists, else the user's
// download folder. Just the name when neither is known.
std::string ProposedSavePath(FXApp& app, const std::string& fileName);
// Remembers the folder of `path` as the last download's.
void RememberDownloadFolder(FXApp& app, const std::string& path);

// The text of the question asked before an existing file is replaced.
FXString ReplaceQuestion(const std::string& path);

// The toolkit's pattern text for "description#pattern": the description when it names the
// pattern in parentheses already, else "description (pattern)".
std::string ToolkitPatternList(std::string_view filter);
// `path` with an extension added when its file name has none: the extension of `pattern`
// ("*.iso" -> ".iso") when it names one, else "." + `defaultExtension`.
std::string WithDefaultExtension(const std::string& path, std::string_view pattern,
                                 std::string_view defaultExtension);
