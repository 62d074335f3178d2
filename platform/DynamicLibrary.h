// Libraries loaded at run time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The file name of the library called `name` on this system: "libLog.so" on POSIX systems,
// "Log.dll" on Windows.
std::string LibraryFileName(std::string_view name);

// A loaded shared library. Unloads on destruction unless released with Leak().
class DynamicLibrary {
  public:
    // Loads the library at `path` (UTF-8). None, with the last system error set, when it cannot
    // be loaded.
    static std::optional<DynamicLibrary> Load(const std::string& path);
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    // The address of an exported symbol; null (the last system error set) when there is none.
    void* Symbol(const char* name) const;
    // Keeps the library loaded for the rest of the process.
    void Leak() { handle_ = nullptr; }

  private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

}  // namespace platform
