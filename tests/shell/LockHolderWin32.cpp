// Takes the instance lock named on its command line, reports through the named event
// "Local\<name>-held" that it holds it, and then waits to be ended; ends at once with 1 when
// another process holds it. With "spawn" as second
// argument it only starts a copy of itself that inherits its handles and waits (a child of the
// holder, as a browser opened for a link would be). Only the instance lock tests run it.
#include <windows.h>

#include <string>

#include "platform/InstanceLock.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring name = argv[1];
    if (argc > 2 && std::wstring(argv[2]) == L"wait") {
        Sleep(INFINITE);
        return 0;
    }
    const auto lock = platform::InstanceLock::Create(std::string(name.begin(), name.end()));
    if (!lock) return 1;  // held by another
    HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, (L"Local\\" + name + L"-held").c_str());
    if (held == nullptr) return 3;
    SetEvent(held);
    CloseHandle(held);
    Sleep(INFINITE);
    return 0;
}
