// Whether a file can be created or read, on POSIX systems: stat and access.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/FileChecks.h"

namespace platform {

uint32_t NewFileError(const std::string& path) {
    const std::filesystem::path file(path);
    // A bare name such as "out.bin" has no parent path, so the working directory is checked.
    const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
    struct stat status {};
    if (stat(parent.c_str(), &status) != 0) return static_cast<uint32_t>(errno);
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
    // Creating an entry needs both write and search permission on the folder.
    if (access(parent.c_str(), W_OK | X_OK) != 0) return static_cast<uint32_t>(errno);
    if (stat(file.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return EISDIR;
    } else if (errno == ENAMETOOLONG) {
        return ENAMETOOLONG;
    }
    return 0;
}

uint32_t ReadableFileError(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return static_cast<uint32_t>(errno);
    // A folder is refused before access, which would grant read permission on it.
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (access(path.c_str(), R_OK) != 0) return static_cast<uint32_t>(errno);
    return 0;
}

}  // namespace platform
