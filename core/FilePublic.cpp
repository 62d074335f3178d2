/*
 * Finds the executable's directory and the settings file beside it. The UTF-16 form gets the
 * directory from the platform as UTF-8 and converts it into the caller's buffer. The UTF-8 form
 * goes through a kMaxPath buffer and back, so the same length limit applies to it.
 * GetSettingsFilePath builds its path from that directory, the platform separator, kProductName
 * and ".ini".
 */
#include "core/FilePublic.h"

#include "core/TraceSite.h"
#include "core/Translate.h"
#include "platform/ExecutablePath.h"
#include "platform/TextConversion.h"

namespace {
constexpr TraceSite kTrace{".\\FilePublic"};
}

nRet GetModuleDirectory(char16_t* buffer, uint32_t capacity) {
    if (buffer == nullptr) return kTrace.Fail(kMsgInvalidParameter);
    const auto executableDirectory = platform::ExecutableDirectory();
    if (!executableDirectory) return kTrace.Fail(kMsgSystemApi);
    const auto directory = platform::Utf8ToUtf16(*executableDirectory);
    if (!directory) return kTrace.Fail(kMsgInvalidString);
    // The check is >= because the terminator needs one unit: with capacity 260, 259 units fit and
    // 260 do not.
    if (directory->size() >= capacity) return kTrace.Fail(kMsgBufferTooSmall);
    directory->copy(buffer, directory->size());
    buffer[directory->size()] = u'\0';
    return 0;
}

nRet GetModuleDirectory(std::string& directory) {
    char16_t buffer[kMaxPath] = {};
    // A directory longer than 259 UTF-16 units fails here with kMsgBufferTooSmall, even though
    // std::string has no such limit.
    if (const nRet r = GetModuleDirectory(buffer, kMaxPath); !IsSuccess(r)) return kTrace.Up(r);
    const auto utf8 = platform::Utf16ToUtf8(buffer);
    if (!utf8) return kTrace.Fail(kMsgInvalidString);
    directory = *utf8;
    return 0;
}

nRet GetSettingsFilePath(std::string& path) {
    std::string directory;
    if (const nRet r = GetModuleDirectory(directory); !IsSuccess(r)) return kTrace.Up(r);
    path = directory + platform::kPathSeparator + kProductName + ".ini";
    return 0;
}
