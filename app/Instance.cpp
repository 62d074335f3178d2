#include "app/Instance.h"

#include "core/FilePublic.h"
#include "core/TraceLog.h"
#include "core/TraceSite.h"
#include "core/Translate.h"
#include "platform/DesktopSession.h"
#include "platform/DesktopWindow.h"
#include "platform/SystemError.h"
#include "platform/TextConversion.h"

namespace {
constexpr TraceSite kTrace{".\\Instance"};
}

std::string InstanceLockName(std::string_view session) {
    return std::string(kInstanceLockName) + "-" + std::string(session);
}

bool RunOnlyoneInstance(std::string_view display, std::optional<platform::InstanceLock>& lock) {
    lock = platform::InstanceLock::Create(InstanceLockName(platform::DesktopSessionName(display)));
    if (lock) return false;
    if (platform::LastSystemError() != platform::kErrorAlreadyExists) {
        // A lock that cannot be made at all leaves the program running unguarded rather than not
        // at all; the trace says why.
        kTrace.Fail(kMsgSystemApi);
        return false;
    }
    const char* const title = Translate(kProductName);
    char16_t wide[kMaxPath] = {};
    if (!platform::Utf8ToUtf16(title, wide)) {
        LogPrint(L"%S %S %d\n", ".\\main", "RunOnlyoneInstance", __LINE__);
        return true;
    }
    platform::ShowWindowByTitle(title, display);  // whether or not the first copy has a window yet
    return true;
}
