// The user's own folders on Windows: the known folder for downloads (FOLDERID_Downloads), which
// the user may have moved anywhere, else "Downloads" in the profile folder, else the profile.
#include <windows.h>  // before the other Windows headers, which need it

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/TextConversion.h"
#include "platform/UserDirectories.h"

namespace platform {
namespace {

struct TaskMemoryFreer {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

std::optional<std::string> KnownFolder(const KNOWNFOLDERID& id) {
    wchar_t* raw = nullptr;
    const HRESULT status = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
    const std::unique_ptr<wchar_t, TaskMemoryFreer> folder(raw);  // freed even when the call failed
    if (FAILED(status) || folder == nullptr) return std::nullopt;
    return WideToUtf8(folder.get());
}

}  // namespace

std::optional<std::string> UserDownloadDirectory() {
    if (auto downloads = KnownFolder(FOLDERID_Downloads)) return downloads;
    auto profile = KnownFolder(FOLDERID_Profile);
    if (!profile) {
        const wchar_t* variable = _wgetenv(L"USERPROFILE");
        if (variable == nullptr || *variable == L'\0') return std::nullopt;
        profile = WideToUtf8(variable);
        if (!profile) return std::nullopt;
    }
    std::error_code error;
    const std::string downloads = *profile + "\\Downloads";
    const auto wide = Utf8ToWide(downloads);
    if (wide && std::filesystem::is_directory(std::filesystem::path(*wide), error)) return downloads;
    return profile;
}

}  // namespace platform
