// Writes one minidump of the crashing thread: header and stream directory, system information,
// misc information (the process id), the thread list with the thread's full AMD64 register
// context, the module list with GNU build ids, the memory list with the thread's stack, the
// exception record with the signal, and the process's memory map as text.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <ucontext.h>

#include <cstdint>

namespace platform::minidump {

// Facts that do not change while the process runs, gathered when the handler is installed.
struct SystemFacts {
    uint16_t processorLevel = 0;     // CPU family
    uint16_t processorRevision = 0;  // model << 8 | stepping
    uint8_t processorCount = 0;
    uint32_t majorVersion = 0;  // of the kernel release, "6.1.0-..." gives 6, 1, 0
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    uint32_t cpuVendor[3] = {};
    uint32_t cpuVersion = 0;
    uint32_t cpuFeatures = 0;
    uint32_t cpuAmdFeatures = 0;
    char kernel[400] = {};  // "Linux <release> <version> <machine>"
};

// Not async-signal-safe: call it at install time.
void CollectSystemFacts(SystemFacts& facts);

struct CrashContext {
    int signal = 0;
    const siginfo_t* info = nullptr;
    const ucontext_t* context = nullptr;
    pid_t processId = 0;
    pid_t threadId = 0;
};

// Creates or truncates `path` and writes the dump. On a failed write the file is removed again.
// Async-signal-safe; not reentrant (static buffers). False when no dump was left.
bool WriteMinidump(const char* path, const CrashContext& crash, const SystemFacts& facts);

}  // namespace platform::minidump
