/*
 * Keeps one process-wide ILog from the logging library and forwards each call to it. GetLog loads
 * the log under a lock the first time and tries again on later calls while loading fails. Each
 * wrapper returns a kMsgSystemApi code carrying the last system error when there is no log.
 */
#include "core/TraceLog.h"

#include <cstdarg>
#include <string>

#include "core/CriticalLocker.h"
#include "logging/ILog.h"
#include "platform/DynamicLibrary.h"
#include "platform/ExecutablePath.h"
#include "platform/SystemError.h"

namespace {

// A function-local static, so the lock exists before any caller's first use, whatever the order of
// static initialization.
CCriticalLocker& LoaderLock() {
    static CCriticalLocker lock;
    return lock;
}

ILog* LoadLog() {
    const auto directory = platform::ExecutableDirectory();
    if (!directory) return nullptr;
    auto library = platform::DynamicLibrary::Load(*directory + platform::kPathSeparator +
                                                  platform::LibraryFileName(kLogLibraryName));
    if (!library) return nullptr;
    const auto create = reinterpret_cast<CreateLogFunction>(library->Symbol("CreateLog"));
    ILog* log = create != nullptr ? create() : nullptr;
    // Leaked only once an object exists, since the object's code lives in the library and must
    // stay loaded.
    if (log != nullptr) library->Leak();  // the object lives as long as the process
    return log;
}

// The log object; loads the library on first use and tries again on every call while it is absent.
ILog* GetLog() {
    static ILog* log = nullptr;
    CAutoLocker guard(LoaderLock());
    if (log == nullptr) log = LoadLog();
    return log;
}

nRet Absent(uint32_t line) {
    return MakeResult(line, kMsgSystemApi, platform::LastSystemError());
}

}  // namespace

nRet LogGetDefaultPath(wchar_t* buffer, uint32_t capacity) {
    ILog* log = GetLog();
    return log != nullptr ? log->GetDefaultPath(buffer, capacity) : Absent(__LINE__);
}

nRet LogOpen(const wchar_t* path, uint32_t fileLimit, uint32_t totalLimit) {
    ILog* log = GetLog();
    return log != nullptr ? log->Open(path, fileLimit, totalLimit) : Absent(__LINE__);
}

nRet LogClose() {
    ILog* log = GetLog();
    return log != nullptr ? log->Close() : Absent(__LINE__);
}

nRet LogPrint(const wchar_t* format, ...) {
    ILog* log = GetLog();
    if (log == nullptr) return Absent(__LINE__);
    va_list args;
    va_start(args, format);
    log->Print(format, args);
    va_end(args);
    return 0;
}
