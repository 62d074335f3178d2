/*
 * Replaces and deletes files with rename and unlink; errno holds the system error when either
 * fails.
 */
#include <cerrno>
#include <cstdio>

#include <unistd.h>

#include "platform/FileReplace.h"

namespace platform {

bool MoveFileOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace platform
