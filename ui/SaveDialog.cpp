#include "ui/SaveDialog.h"

#include <array>
#include <filesystem>

#include "platform/TextConversion.h"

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

std::string SaveFileDialog(FXWindow* owner, const char* title, const char* filter,
                           const char* defaultExtension) {
    if (!title || !filter || !defaultExtension) return {};
    if (!Converts(filter) || !Converts(defaultExtension) || !Converts(title)) return {};

    FXFileDialog dialog(owner, title);
    dialog.setSelectMode(SELECTFILE_ANY);
    dialog.setPatternList(ToolkitPatternList(filter).c_str());
    dialog.setCurrentPattern(0);
    if (!dialog.execute(PLACEMENT_OWNER)) return {};
    const FXString chosen = dialog.getFilename();
    if (chosen.empty()) return {};
    return WithDefaultExtension(std::string(chosen.text(), chosen.length()), PatternOf(filter),
                                defaultExtension);
}
