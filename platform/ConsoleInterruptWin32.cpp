// Ctrl-C on Windows: a console control handler (SetConsoleCtrlHandler) that sets an event the
// listener waits on. Ctrl-Break counts as Ctrl-C; closing the console or logging off does not.
#include <windows.h>

#include "platform/ConsoleInterrupt.h"

namespace platform {
namespace {

// The handler has no context: the one event of the process, reset when nobody listens.
HANDLE InterruptEvent() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI OnControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    SetEvent(InterruptEvent());
    return TRUE;
}

}  // namespace

InterruptListener::InterruptListener() {
    ResetEvent(InterruptEvent());
    SetConsoleCtrlHandler(&OnControl, TRUE);
}

InterruptListener::~InterruptListener() {
    SetConsoleCtrlHandler(&OnControl, FALSE);
}

bool InterruptListener::Wait(std::chrono::milliseconds timeout) const {
    if (WaitForSingleObject(InterruptEvent(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
        return false;
    ResetEvent(InterruptEvent());
    return true;
}

void InterruptListener::DiscardPending() const {
    ResetEvent(InterruptEvent());
}

}  // namespace platform
