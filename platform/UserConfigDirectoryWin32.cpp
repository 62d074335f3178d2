// The folder of the user's settings files (Windows: the roaming application data folder).
#include <windows.h>  // before the other Windows headers, which need it

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <memory>

#include "platform/TextConversion.h"
#include "platform/UserConfigDirectory.h"

namespace platform {
namespace {

struct TaskMemoryFreer {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

// %APPDATA%, for a system that cannot name the known folder.
std::optional<std::string> FromEnvironment() {
    const wchar_t* value = _wgetenv(L"APPDATA");
    if (value == nullptr || *value == L'\0') return std::nullopt;
    return WideToUtf8(value);
}

}  // namespace

std::optional<std::string> UserConfigDirectory() {
    wchar_t* raw = nullptr;
    const HRESULT status = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &raw);
    const std::unique_ptr<wchar_t, TaskMemoryFreer> folder(raw);  // freed even when the call failed
    if (FAILED(status) || folder == nullptr) return FromEnvironment();
    return WideToUtf8(folder.get());
}

}  // namespace platform
