// Makes a running program crash from outside, as a fault of its own would: a thread started in
// the program whose window has the given title, at the system's DebugBreak. Nobody debugs the
// program, so the breakpoint exception goes unhandled to the program's exception filter. (Windows
// maps kernel32 at the same address in every process of a session, so its address here is its
// address there.)
//
//     crash_injector.exe TITLE      exit 0 once the thread ran; 1 when no window or no thread
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: crash_injector TITLE\n", stderr);
        return 2;
    }
    HWND window = FindWindowW(nullptr, argv[1]);
    DWORD processId = 0;
    if (window == nullptr || GetWindowThreadProcessId(window, &processId) == 0) {
        std::fputs("crash_injector: no such window\n", stderr);
        return 1;
    }
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
    if (process == nullptr) {
        std::fprintf(stderr, "crash_injector: OpenProcess failed (%lu)\n", GetLastError());
        return 1;
    }
    const auto start = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "DebugBreak")));
    HANDLE thread = CreateRemoteThread(process, nullptr, 0, start, nullptr, 0, nullptr);
    if (thread == nullptr) {
        std::fprintf(stderr, "crash_injector: CreateRemoteThread failed (%lu)\n", GetLastError());
        CloseHandle(process);
        return 1;
    }
    // The process ends with the crash (its filter writes the dump first).
    WaitForSingleObject(process, 60000);
    CloseHandle(thread);
    CloseHandle(process);
    return 0;
}
