// The crash dump writer (Windows): the process's top-level exception filter writes the dump with
// dbghelp's MiniDumpWriteDump, then lets the process end. An abort() (where an uncaught C++
// exception ends too) raises no exception by itself: its signal handler raises one, so that it
// reaches the same filter with the aborting thread's stack.
#include <windows.h>  // before the other Windows headers, which need it

#include <dbghelp.h>

#include <atomic>
#include <csignal>
#include <string>

#include "platform/Minidump.h"
#include "platform/TextConversion.h"
#include "platform/Win32Owners.h"

namespace platform {
namespace {

// What the filter raises for abort(): a customer-defined code ("bit 29") with "abort" in it.
constexpr DWORD kAbortException = 0xE0AB0127;
// Room the system keeps on each prepared thread's stack for the filter after a stack overflow.
constexpr ULONG kOverflowReserve = 64 * 1024;

// Prepared at install time, read by the filter.
std::wstring g_dumpPath;
std::atomic<bool> g_installed{false};
// The thread that writes the dump; 0 while no thread crashed.
std::atomic<DWORD> g_crashingThread{0};

using WriteDumpFunction = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                        PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

void WriteDump(EXCEPTION_POINTERS* pointers) {
    if (g_dumpPath.empty()) return;
    const win32::UniqueLibrary dbghelp(LoadLibraryW(L"dbghelp.dll"));
    if (dbghelp == nullptr) return;
    // Through the generic function type, which any function's address may pass as.
    const auto write = reinterpret_cast<WriteDumpFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(dbghelp.get(), "MiniDumpWriteDump")));
    if (write == nullptr) return;
    win32::UniqueHandle file(CreateFileW(g_dumpPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return;
    MINIDUMP_EXCEPTION_INFORMATION exception{};
    exception.ThreadId = GetCurrentThreadId();
    exception.ExceptionPointers = pointers;
    exception.ClientPointers = FALSE;  // the pointers are this process's own
    const auto type = static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithThreadInfo);
    const BOOL written =
        write(GetCurrentProcess(), GetCurrentProcessId(), file.get(), type, &exception, nullptr, nullptr);
    file.reset();
    if (!written) DeleteFileW(g_dumpPath.c_str());  // no half-written dump is left
}

DWORD WINAPI WriteDumpThread(void* pointers) {
    WriteDump(static_cast<EXCEPTION_POINTERS*>(pointers));
    return 0;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pointers) {
    DWORD owner = 0;
    if (!g_crashingThread.compare_exchange_strong(owner, GetCurrentThreadId())) {
        // Another thread writes its dump and then ends the process; the writer itself faulting
        // ends it at once.
        if (owner != GetCurrentThreadId()) Sleep(INFINITE);
        return EXCEPTION_EXECUTE_HANDLER;
    }
    // dbghelp needs more stack than an overflowed thread has left: a thread of its own writes the
    // dump then, of this thread and this exception all the same.
    const bool overflow = pointers != nullptr && pointers->ExceptionRecord != nullptr &&
                          pointers->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW;
    if (overflow) {
        const win32::UniqueHandle writer(CreateThread(nullptr, 0, WriteDumpThread, pointers, 0, nullptr));
        if (writer != nullptr) WaitForSingleObject(writer.get(), INFINITE);
    } else {
        WriteDump(pointers);
    }
    return EXCEPTION_EXECUTE_HANDLER;  // the process ends, without the system's crash dialog
}

void OnAbort(int) {
    RaiseException(kAbortException, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

}  // namespace

bool InstallMinidumpWriter(const char* dumpPath) {
    if (g_installed.exchange(true)) return true;
    const std::string_view path = dumpPath != nullptr ? dumpPath : "";
    if (!path.empty() && path.size() <= 4095) g_dumpPath = Utf8ToWide(path).value_or(L"");
    // No system error box, no "the program stopped working" window: the filter decides.
    SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(OnUnhandledException);
    if (std::signal(SIGABRT, OnAbort) == SIG_ERR) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    return InstallCrashSignalStack();
}

bool InstallCrashSignalStack() {
    ULONG reserve = kOverflowReserve;
    return SetThreadStackGuarantee(&reserve) != 0;
}

}  // namespace platform
