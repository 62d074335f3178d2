// Libraries loaded at run time (Windows: LoadLibraryW, GetProcAddress, FreeLibrary).
#include <windows.h>

#include <utility>

#include "platform/DynamicLibrary.h"
#include "platform/TextConversion.h"

namespace platform {
namespace {

HMODULE Module(void* handle) {
    return static_cast<HMODULE>(handle);
}

}  // namespace

std::string LibraryFileName(std::string_view name) {
    return std::string(name) + ".dll";
}

std::optional<DynamicLibrary> DynamicLibrary::Load(const std::string& path) {
    const auto widePath = Utf8ToWide(path);
    if (!widePath) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return std::nullopt;
    }
    HMODULE module = LoadLibraryW(widePath->c_str());
    if (module == nullptr) return std::nullopt;
    return DynamicLibrary(module);
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) FreeLibrary(Module(handle_));
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary() {
    if (handle_ != nullptr) FreeLibrary(Module(handle_));
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    // A function's address as an object pointer: what the callers cast back to the function's type.
    return reinterpret_cast<void*>(GetProcAddress(Module(handle_), name));
}

}  // namespace platform
