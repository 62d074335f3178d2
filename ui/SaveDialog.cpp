#include "ui/SaveDialog.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>

#include "core/Translate.h"
#include "platform/TextConversion.h"
#include "platform/UserDirectories.h"
#include "ui/MessageBoxes.h"

namespace {

// Room for each text handed to the dialog, in UTF-16 units with the terminator.
constexpr size_t kTextCapacity = 260;

bool Converts(std::string_view text) {
    std::array<char16_t, kTextCapacity> buffer{};
    return platform::Utf8ToUtf16(text, buffer).has_value();
}

std::string_view PatternOf(std::string_view filter) {
    const size_t hash = filter.find('#');
    return hash == std::string_view::npos ? std::string_view() : filter.substr(hash + 1);
}

std::string_view DescriptionOf(std::string_view filter) {
    return filter.substr(0, filter.find('#'));
}

// The registry entry of the last download's folder.
constexpr char kRegistrySection[] = "Download";
constexpr char kRegistryFolder[] = "folder";

bool IsDirectory(const std::string& path) {
    struct stat status {};
    return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Something other than a folder is in the way (a folder is no file to replace: the download's
// open fails on it and says so).
bool ExistsAsFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

// Asked when the chosen file exists: replacing it loses what it holds.
bool MayReplace(FXWindow* owner, const std::string& path) {
    if (!ExistsAsFile(path)) return true;
    return QuestionBox(owner, MBOX_YES_NO, kProductName, ReplaceQuestion(path)) == MBOX_CLICKED_YES;
}

}  // namespace

std::string ToolkitPatternList(std::string_view filter) {
    const std::string description(DescriptionOf(filter));
    const std::string_view pattern = PatternOf(filter);
    if (pattern.empty() || description.find("(" + std::string(pattern) + ")") != std::string::npos)
        return description;
    return description + " (" + std::string(pattern) + ")";
}

std::string WithDefaultExtension(const std::string& path, std::string_view pattern,
                                 std::string_view defaultExtension) {
    const std::filesystem::path file(path);
    if (file.filename().empty() || file.has_extension()) return path;
    // A pattern such as "*.iso" names one extension; "*" or "*.*" names none.
    std::string extension;
    if (pattern.starts_with("*.") && pattern.find_first_of("*?[;,", 2) == std::string_view::npos &&
        pattern.size() > 2)
        extension = std::string(pattern.substr(1));
    else if (!defaultExtension.empty())
        extension = "." + std::string(defaultExtension);
    return path + extension;
}

FXString ReplaceQuestion(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    FXString text;
    text.format(Translate("%s already exists.\nDo you want to replace it?"), name.c_str());
    return text;
}

std::string ProposedSavePath(FXApp& app, const std::string& fileName) {
    std::string folder = app.reg().readStringEntry(kRegistrySection, kRegistryFolder, "");
    if (!IsDirectory(folder)) folder = platform::UserDownloadDirectory().value_or("");
    if (folder.empty()) return fileName;
    return (std::filesystem::path(folder) / fileName).string();
}

void RememberDownloadFolder(FXApp& app, const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!folder.empty()) app.reg().writeStringEntry(kRegistrySection, kRegistryFolder, folder.c_str());
}

std::string SaveFileDialog(FXWindow* owner, const char* title, const char* filter,
                           const char* defaultExtension, const std::string& proposedPath,
                           const std::function<bool(const std::string&)>& asksItself) {
    if (!title || !filter || !defaultExtension) return {};
    if (!Converts(filter) || !Converts(defaultExtension) || !Converts(title)) return {};

    FXFileDialog dialog(owner, title);
    dialog.setSelectMode(SELECTFILE_ANY);
    dialog.setPatternList(ToolkitPatternList(filter).c_str());
    dialog.setCurrentPattern(0);
    if (!proposedPath.empty()) dialog.setFilename(proposedPath.c_str());
    if (!dialog.execute(PLACEMENT_OWNER)) return {};
    const FXString chosen = dialog.getFilename();
    if (chosen.empty()) return {};
    std::string path = WithDefaultExtension(std::string(chosen.text(), chosen.length()), PatternOf(filter),
                                            defaultExtension);
    if (asksItself && asksItself(path)) return path;
    if (!MayReplace(owner, path)) return {};
    return path;
}
