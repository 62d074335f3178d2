// A top-level window with the title given on the command line, shown minimised ("minimized"),
// maximised ("maximized") or normal, until it is closed or the process is ended. Only the window
// tests run it.
#include <windows.h>

#include <string>

namespace {

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring state = argv[2];
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"NimbrelTitledWindow";
    if (RegisterClassW(&windowClass) == 0) return 3;
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, argv[1], WS_OVERLAPPEDWINDOW, 40, 40, 320,
                                  200, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) return 4;
    ShowWindow(window, state == L"minimized"   ? SW_SHOWMINIMIZED
                       : state == L"maximized" ? SW_SHOWMAXIMIZED
                                               : SW_SHOWNORMAL);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
