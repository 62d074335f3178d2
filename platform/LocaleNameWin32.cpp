// The user's locale name (Windows: GetUserDefaultLocaleName, already in BCP-47 form).
#include <windows.h>

#include "platform/LocaleName.h"
#include "platform/TextConversion.h"

namespace platform {

std::optional<std::string> UserLocaleName() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) <= 1) return std::nullopt;  // none or ""
    // The invariant locale has the empty name; the neutral placeholder "!x-sys-default-locale"
    // names no language either.
    if (name[0] == L'!') return std::nullopt;
    return WideToUtf8(name);
}

}  // namespace platform
