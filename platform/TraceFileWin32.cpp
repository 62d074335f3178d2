// The trace log's file on Windows: Nimbrel in the local application data folder, a file handle
// with append access alone (the system puts every write at the end).
#include <windows.h>  // before the other Windows headers, which need it

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/TextConversion.h"
#include "platform/TraceFile.h"

namespace platform {
namespace {

struct TaskMemoryFreer {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

std::optional<std::wstring> LocalAppData() {
    wchar_t* raw = nullptr;
    const HRESULT status = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &raw);
    const std::unique_ptr<wchar_t, TaskMemoryFreer> folder(raw);  // freed even when the call failed
    if (SUCCEEDED(status) && folder != nullptr) return std::wstring(folder.get());
    const wchar_t* value = _wgetenv(L"LOCALAPPDATA");
    if (value == nullptr || *value == L'\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    return std::wstring(value);
}

bool MakeDirectory(const std::wstring& path) {
    return CreateDirectoryW(path.c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
}

HANDLE AsHandle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

std::optional<std::string> ProgramStateDirectory() {
    const auto base = LocalAppData();
    if (!base) return std::nullopt;
    const std::wstring directory = *base + L"\\Nimbrel";
    // The local application data folder exists in every profile; only the program's own is made.
    if (!MakeDirectory(directory)) return std::nullopt;
    auto narrow = WideToUtf8(directory);
    if (!narrow) SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return narrow;
}

std::string TraceStamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu] ", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, GetCurrentThreadId());
    return text;
}

std::optional<AppendFile> AppendFile::Open(const std::string& path) {
    const auto wide = Utf8ToWide(path);
    if (!wide) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return std::nullopt;
    }
    // Others may read the trace while it is written, and rename or remove it between runs.
    const HANDLE file = CreateFileW(wide->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) size.QuadPart = 0;
    return AppendFile(reinterpret_cast<intptr_t>(file), static_cast<uint64_t>(size.QuadPart));
}

AppendFile::AppendFile(AppendFile&& other) noexcept
    : handle_(std::exchange(other.handle_, reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE))),
      size_(other.size_) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE));
        size_ = other.size_;
    }
    return *this;
}

AppendFile::~AppendFile() {
    Close();
}

void AppendFile::Close() {
    if (AsHandle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(AsHandle(handle_));
    handle_ = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
}

bool AppendFile::Append(std::string_view bytes) {
    DWORD written = 0;
    const BOOL ok =
        WriteFile(AsHandle(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    size_ += written;
    if (ok && written == bytes.size()) return true;
    if (ok) SetLastError(ERROR_DISK_FULL);  // a short write
    return false;
}

}  // namespace platform
