#include "app/CrashHandler.h"

#include <climits>
#include <cstring>
#include <mutex>

#include "platform/ExecutablePath.h"
#include "platform/Minidump.h"

namespace {
constexpr char kDumpName[] = "/Crash.dmp";
}

bool GetCrashDumpPath(char* buffer, size_t capacity) {
    const auto executable = platform::ExecutablePath();
    if (!executable || buffer == nullptr) return false;
    const size_t slash = executable->rfind('/');
    if (slash == std::string::npos) return false;
    const std::string path = executable->substr(0, slash) + kDumpName;
    if (path.size() >= capacity) return false;
    memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

void InstallCrashHandler() {
    // The registration: made once, kept for the life of the process.
    static std::once_flag installed;
    std::call_once(installed, [] {
        char path[PATH_MAX] = {};
        GetCrashDumpPath(path, sizeof path);  // without a path the handler still ends the process
        platform::InstallMinidumpWriter(path);
    });
}

void InstallCrashStackForThread() {
    platform::InstallCrashSignalStack();
}
