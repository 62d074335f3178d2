/*
 * Makes GUIDs and writes them in the braced "{8-4-4-4-12}" text form. CreateGuid gets a new GUID
 * from the platform and, only when a buffer is given, formats it in upper case through FormatGuid.
 * FormatGuid prints into a char array with snprintf, then widens each character into the UTF-16
 * buffer.
 */
#include "core/Guid.h"

#include <cstdio>

#include "core/TraceSite.h"

namespace {
constexpr TraceSite kTrace{".\\Guid"};
}

nRet CreateGuid(platform::Guid* guid, char16_t* buffer, uint32_t capacity) {
    // The buffer is optional, but one that is given must hold 39 units. This is checked before any
    // GUID is made.
    if (guid == nullptr || (buffer != nullptr && capacity < kGuidTextCapacity))
        return kTrace.Fail(kMsgInvalidParameter);
    if (!platform::NewGuid(*guid)) return kTrace.Fail(kMsgSystemApi);
    if (buffer == nullptr) return 0;
    if (const nRet r = FormatGuid(*guid, buffer, capacity, true); !IsSuccess(r)) return kTrace.Up(r);
    return 0;
}

nRet FormatGuid(const platform::Guid& guid, char16_t* buffer, uint32_t capacity, bool upperCase) {
    if (buffer == nullptr || capacity < kGuidTextCapacity) return kTrace.Fail(kMsgInvalidParameter);
    const char* format = upperCase ? "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}"
                                   : "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}";
    char text[kGuidTextCapacity] = {};
    const auto& d = guid.data4;
    std::snprintf(text, sizeof text, format, guid.data1, guid.data2, guid.data3, d[0], d[1], d[2], d[3], d[4],
                  d[5], d[6], d[7]);
    // All 39 units are copied, 38 characters plus the terminator. They are only hex digits, braces
    // and hyphens, so widening each char by a cast keeps its value.
    for (uint32_t i = 0; i < kGuidTextCapacity; ++i) buffer[i] = static_cast<char16_t>(text[i]);
    return 0;
}
