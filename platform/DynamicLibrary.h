// Libraries loaded at run time.
#pragma once

#include <optional>
#include <string>

namespace platform {

// A loaded shared library. Unloads on destruction unless released with Leak().
class DynamicLibrary {
  public:
    static std::optional<DynamicLibrary> Load(const std::string& path);
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    void* Symbol(const char* name) const;
    // Keeps the library loaded for the rest of the process.
    void Leak() { handle_ = nullptr; }

  private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

}  // namespace platform
