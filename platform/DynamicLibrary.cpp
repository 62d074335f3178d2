/*
 * Loads shared libraries on POSIX systems through dlopen, dlsym and dlclose. RTLD_NOW resolves
 * every symbol in Load rather than at first call, and RTLD_LOCAL keeps the library's symbols from
 * resolving later loads. A DynamicLibrary owns its handle: a move leaves the source null, and only
 * a non-null handle is closed.
 */
#include <dlfcn.h>

#include <cerrno>
#include <utility>

#include "platform/DynamicLibrary.h"

namespace platform {

std::string LibraryFileName(std::string_view name) {
    return "lib" + std::string(name) + ".so";
}

std::optional<DynamicLibrary> DynamicLibrary::Load(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlopen reports through dlerror rather than errno; ENOENT stands in when errno is zero,
        // so the caller reads a nonzero error.
        if (errno == 0) errno = ENOENT;
        return std::nullopt;
    }
    return DynamicLibrary(handle);
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr) errno = ENOENT;
    return symbol;
}

}  // namespace platform
