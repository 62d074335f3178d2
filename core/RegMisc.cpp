/*
 * Reads one registry value through platform::RegistryKey and turns each failure into a result
 * code. A key that won't open fails at once, and a failing query goes through QueryFailure. With
 * no data buffer, only the size is asked for and written back.
 */
#include "core/RegMisc.h"

#include "core/TraceLog.h"
#include "core/TraceSite.h"
#include "platform/RegistryStore.h"
#include "platform/SystemError.h"

namespace {

constexpr TraceSite kTrace{".\\RegMisc"};

// A failing value query: the status line, then the code — a missing value is index 19, any other
// failure index 21.
nRet QueryFailure(int status, SourceLocation at = SourceLocation::current()) {
    // The status is logged before it becomes the last system error, so the logging call can't
    // overwrite the value that Fail reads next.
    LogPrint(L"%S %d dwErrNo=0x%x\n", kTrace.source(), static_cast<int>(at.line()),
             static_cast<unsigned>(status));
    platform::SetLastSystemError(status);
    return kTrace.Fail(
        static_cast<uint32_t>(status) == platform::kErrorNotFound ? kMsgNotFound : kMsgSystemApi, at);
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
        if (const int status = key->QueryValue(View(valueName), type, data, size); status != 0)
            return QueryFailure(status);
        return 0;
    }

    uint32_t needed = 0;
    if (const int status = key->QueryValue(View(valueName), type, nullptr, &needed); status != 0)
        return QueryFailure(status);
    if (size != nullptr) *size = needed;
    return 0;
}
