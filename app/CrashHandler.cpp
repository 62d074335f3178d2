#include "app/CrashHandler.h"

#include <cstring>
#include <mutex>
#include <string>

#include "platform/ExecutablePath.h"
#include "platform/Minidump.h"

namespace {
constexpr char kDumpName[] = "Crash.dmp";
// Room for the dump's path, terminator included (the longest the minidump writer takes, 4095).
constexpr size_t kPathCapacity = 4096;
}  // namespace

bool GetCrashDumpPath(char* buffer, size_t capacity) {
    const auto directory = platform::ExecutableDirectory();
    if (!directory || buffer == nullptr) return false;
    const std::string path = *directory + platform::kPathSeparator + kDumpName;
    if (path.size() >= capacity) return false;
    memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

void InstallCrashHandler() {
    // The registration: made once, kept for the life of the process.
    static std::once_flag installed;
    std::call_once(installed, [] {
        char path[kPathCapacity] = {};
        GetCrashDumpPath(path, sizeof path);  // without a path the handler still ends the process
        platform::InstallMinidumpWriter(path);
    });
}

void InstallCrashStackForThread() {
    platform::InstallCrashSignalStack();
}
