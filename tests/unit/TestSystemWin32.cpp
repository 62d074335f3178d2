#include <windows.h>

#include <cstdlib>
#include <vector>

#include "tests/unit/TestSystem.h"

namespace testsystem {

std::filesystem::path ExecutableDirectory() {
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
}

unsigned long ProcessId() {
    return GetCurrentProcessId();
}

void SetVariable(const std::string& name, const std::string& value) {
    // The C library keeps no empty variable: an empty value removes it, as UnsetVariable does.
    _putenv((name + "=" + value).c_str());
}

void UnsetVariable(const std::string& name) {
    _putenv((name + "=").c_str());
}

std::filesystem::path PrepareProgramStateDirectory(const std::filesystem::path&) {
    // %LOCALAPPDATA% names the same folder as the known folder that the library asks for: two
    // sources, so that the test does not repeat the library's own call.
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    return std::filesystem::path(local != nullptr ? local : L"") / L"Nimbrel";
}

std::u16string PrepareRegistryKey(const std::filesystem::path&) {
    return u"SOFTWARE\\NimbrelTest";
}

}  // namespace testsystem
