// The download's target file, checked before anything is asked of the site: a name the engine
// could not open fails at once, with the code the engine would give, instead of after the walk.
#pragma once

#include <string>

#include "core/ResultCode.h"

namespace nimbrel {

// 0 when `output` can be created: valid UTF-8, a path the system accepts (shorter than its
// PATH_MAX, each name within its file system's limit), in an existing writable directory, not
// itself a directory. Otherwise message index 112 ("Failed to open file.") with
// the system error that says why (POSIX: EINVAL, ENAMETOOLONG, ENOENT, ENOTDIR, EACCES, EROFS,
// EISDIR; Windows: their counterparts, a folder in place of the file being ERROR_ACCESS_DENIED).
nRet CheckTarget(const std::string& output);

// 0 when `file` is a file that can be read, so that verify fails before the site is asked
// anything; otherwise message index 112 with the system error (ENOENT, EACCES, EISDIR, ...).
nRet CheckSource(const std::string& file);

}  // namespace nimbrel
