// A console program's arguments and output on Windows.
#include <windows.h>
// (after windows.h)
#include <io.h>
#include <shellapi.h>

#include "platform/Console.h"
#include "platform/TextConversion.h"

namespace platform {

std::vector<std::string> ProgramArguments(int, char**) {
    int count = 0;
    wchar_t** const wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i) {
        // An argument that is not valid UTF-16 (a lone surrogate) keeps what converts of it.
        arguments.push_back(WideToUtf8(wide[i]).value_or(std::string()));
    }
    LocalFree(wide);
    return arguments;
}

// The C runtime writes the bytes it is given; a console shows them in its output code page.
void PrepareTextOutput() {
    SetConsoleOutputCP(CP_UTF8);
}

bool IsTerminal(std::FILE* stream) {
    DWORD mode = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace platform
