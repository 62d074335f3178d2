/*
 * Reads one registry value through platform::RegistryKey and turns its status into a traced result
 * code. A missing value becomes kMsgNotFound and any other nonzero status becomes kMsgSystemApi;
 * each is preceded by a line with the raw status.
 */
#include "app/RegMisc.h"

#include <cerrno>

#include "app/TraceLog.h"
#include "app/TraceSite.h"
#include "platform/Platform.h"

namespace {

constexpr TraceSite kTrace{".\\RegMisc"};

void TraceStatus(int status, SourceLocation at = SourceLocation::current()) {
    LogPrint(L"%S %d dwErrNo=0x%x\n", kTrace.source(), static_cast<int>(at.line()),
             static_cast<unsigned>(status));
    // Also leaves the status as the last system error, so the kTrace.Fail that follows records it
    // in the code it forms.
    errno = status;
}

std::u16string_view View(const char16_t* text) {
    return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

}  // namespace

nRet QueryRegistryValue(const char16_t* subKey, const char16_t* valueName, uint32_t* type, void* data,
                        uint32_t* size) {
    const auto key = platform::RegistryKey::Open(View(subKey));
    if (!key) return kTrace.Fail(kMsgSystemApi);

    if (data != nullptr) {
        const int status = key->QueryValue(View(valueName), type, data, size);
        if (status == ENOENT) {
            TraceStatus(status);
            return kTrace.Fail(kMsgNotFound);
        }
        if (status != 0) {
            TraceStatus(status);
            return kTrace.Fail(kMsgSystemApi);
        }
        return 0;
    }

    // With no buffer the value is only sized: the needed byte count goes to *size when size is
    // given, and nothing is read.
    uint32_t needed = 0;
    const int status = key->QueryValue(View(valueName), type, nullptr, &needed);
    if (status == ENOENT) {
        TraceStatus(status);
        return kTrace.Fail(kMsgNotFound);
    }
    if (status != 0) {
        TraceStatus(status);
        return kTrace.Fail(kMsgSystemApi);
    }
    if (size != nullptr) *size = needed;
    return 0;
}
