#include "app/ToolkitSettings.h"

#include <filesystem>
#include <system_error>

#include "platform/UserConfigDirectory.h"

std::string ToolkitSettingsFile(const FXApp& app) {
    const auto config = platform::UserConfigDirectory();
    if (!config || app.getVendorName().empty() || app.getAppName().empty()) return {};
    return (std::filesystem::path(*config) / app.getVendorName().text() / app.getAppName().text()).string();
}

void LoadToolkitSettings(FXApp& app) {
    const std::string file = ToolkitSettingsFile(app);
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) return;
    // Marked as the user's own entries, so they are written back with the next change.
    app.reg().parseFile(file.c_str(), true);
    app.reg().setModified(false);
}

void SaveToolkitSettings(FXApp& app) {
    if (!app.reg().isModified()) return;
    const std::string file = ToolkitSettingsFile(app);
    if (file.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
    // Unwritable: the settings are lost for this run, as the toolkit's own write would lose them.
    if (!error) app.reg().unparseFile(file.c_str());
    app.reg().setModified(false);
}
