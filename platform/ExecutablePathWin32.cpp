// Where the running program lies (Windows: the module file name of the process image).
#include <windows.h>

#include <string>

#include "platform/ExecutablePath.h"
#include "platform/TextConversion.h"

namespace platform {
namespace {

// The longest path the system hands out (the "\\?\" form).
constexpr size_t kLongestPath = 32768;

}  // namespace

std::optional<std::string> ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        // Cut short (ERROR_INSUFFICIENT_BUFFER, or no error before Windows Vista): try a larger one.
        if (buffer.size() >= kLongestPath) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return std::nullopt;
        }
        buffer.resize(buffer.size() * 2);
    }
    auto path = WideToUtf8(buffer);
    if (!path) SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return path;
}

std::optional<std::string> ExecutableDirectory() {
    auto path = ExecutablePath();
    if (!path) return std::nullopt;
    const size_t separator = path->find_last_of("\\/");
    if (separator == std::string::npos) {
        SetLastError(ERROR_BAD_PATHNAME);
        return std::nullopt;
    }
    path->resize(separator);
    return path;
}

const char kPathSeparator = '\\';

}  // namespace platform
