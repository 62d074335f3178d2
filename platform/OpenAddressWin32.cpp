// Opening an address with the desktop's default handler (Windows: the shell's "open" verb).
#include <windows.h>  // before the other Windows headers, which need it

#include <shellapi.h>

#include <cstdint>

#include "platform/OpenAddress.h"
#include "platform/TextConversion.h"

namespace platform {

bool OpenWithDefaultHandler(const std::string& address) {
    const auto wide = Utf8ToWide(address);
    if (!wide || wide->empty()) {
        SetLastError(wide ? ERROR_INVALID_PARAMETER : ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    // A value above 32 is success; below, ShellExecuteW has set the last error.
    const auto result = reinterpret_cast<intptr_t>(
        ShellExecuteW(nullptr, L"open", wide->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

}  // namespace platform
