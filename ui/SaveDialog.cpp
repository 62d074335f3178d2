#include "ui/SaveDialog.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "core/Translate.h"
#include "platform/SaveFileName.h"
#include "platform/TextConversion.h"
#include "platform/UserDirectories.h"
#include "ui/MessageBoxes.h"
#include "ui/NativeHandle.h"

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

// Paths are UTF-8 here; the file system's own form may be another (UTF-16 on Windows).
std::filesystem::path FilePath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool IsDirectory(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(FilePath(path), error);
}

// Something other than a folder is in the way (a folder is no file to replace: the download's
// open fails on it and says so).
bool ExistsAsFile(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(FilePath(path), error);
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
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
    const std::filesystem::path file = FilePath(path);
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
    const std::string name = Utf8Of(FilePath(path).filename());
    FXString text;
    text.format(Translate("%s already exists.\nDo you want to replace it?"), name.c_str());
    return text;
}

std::string ProposedSavePath(FXApp& app, const std::string& fileName) {
    std::string folder = app.reg().readStringEntry(kRegistrySection, kRegistryFolder, "");
    if (!IsDirectory(folder)) folder = platform::UserDownloadDirectory().value_or("");
    if (folder.empty()) return fileName;
    return Utf8Of(FilePath(folder) / FilePath(fileName));
}

void RememberDownloadFolder(FXApp& app, const std::string& path) {
    const std::string folder = Utf8Of(FilePath(path).parent_path());
    if (!folder.empty()) app.reg().writeStringEntry(kRegistrySection, kRegistryFolder, folder.c_str());
}

namespace {

// The system's own dialog (Windows): the filter's "#" becomes the NUL between description and
// pattern. Empty when cancelled or a text does not convert.
std::string AskSystem(FXWindow* owner, const char* title, const char* filter, const char* defaultExtension,
                      const std::string& proposedPath) {
    const auto wideTitle = platform::Utf8ToUtf16(title);
    auto wideFilter = platform::Utf8ToUtf16(filter);
    const auto wideExtension = platform::Utf8ToUtf16(defaultExtension);
    const auto wideProposed = platform::Utf8ToUtf16(proposedPath);
    if (!wideTitle || !wideFilter || !wideExtension || !wideProposed) return {};
    for (char16_t& c : *wideFilter)
        if (c == u'#') c = u'\0';
    const auto chosen = platform::AskSaveFileName(owner ? NativeHandle(*owner) : 0, *wideTitle, *wideFilter,
                                                  *wideExtension, *wideProposed);
    if (!chosen || chosen->empty()) return {};
    return platform::Utf16ToUtf8(*chosen).value_or(std::string());
}

// The toolkit's file dialog (X11, where the system has none).
std::string AskToolkit(FXWindow* owner, const char* title, const char* filter,
                       const std::string& proposedPath) {
    FXFileDialog dialog(owner, title);
    dialog.setSelectMode(SELECTFILE_ANY);
    dialog.setPatternList(ToolkitPatternList(filter).c_str());
    dialog.setCurrentPattern(0);
    if (!proposedPath.empty()) dialog.setFilename(proposedPath.c_str());
    if (!dialog.execute(PLACEMENT_OWNER)) return {};
    const FXString chosen = dialog.getFilename();
    return std::string(chosen.text(), chosen.length());
}

}  // namespace

std::string SaveFileDialog(FXWindow* owner, const char* title, const char* filter,
                           const char* defaultExtension, const std::string& proposedPath,
                           const std::function<bool(const std::string&)>& asksItself) {
    if (!title || !filter || !defaultExtension) return {};
    if (!Converts(filter) || !Converts(defaultExtension) || !Converts(title)) return {};

    const std::string chosen = platform::HasSystemSaveDialog()
                                   ? AskSystem(owner, title, filter, defaultExtension, proposedPath)
                                   : AskToolkit(owner, title, filter, proposedPath);
    if (chosen.empty()) return {};
    std::string path = WithDefaultExtension(chosen, PatternOf(filter), defaultExtension);
    if (asksItself && asksItself(path)) return path;
    if (!MayReplace(owner, path)) return {};
    return path;
}
