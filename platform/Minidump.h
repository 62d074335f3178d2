// The crash dump writer: on a fatal signal, a minidump of the crashing thread and the loaded
// modules, then the end of the process by that same signal.
#pragma once

namespace platform {

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT (an uncaught C++ exception
// ends in SIGABRT) in every thread, and gives the calling thread an alternate signal stack so
// that a stack overflow there still writes its dump. The dump goes to `dumpPath` (copied now; an
// empty path, or one longer than 4095 bytes, writes no dump but still installs the handler).
// Once per process: later calls change nothing and return true. Returns false, errno set, when a
// handler could not be installed. Call it on the first thread before any other thread exists.
//
// What the handler does, using async-signal-safe calls only (everything else is prepared here):
// it reads /proc/self/maps, so libraries loaded later are listed, writes the dump with
// open/write/close, removes the file again when a write fails, and sends itself the same signal
// with its default action. A second thread that crashes meanwhile waits for that end.
bool InstallMinidumpWriter(const char* dumpPath);

// Gives the calling thread an alternate signal stack of its own (freed when the thread ends),
// unless it has one. Threads created after InstallMinidumpWriter have none: their crashes are
// handled on their own stack, which works for every crash except an overflow of that stack
// (the kernel then ends the process by SIGSEGV without a dump). A thread that may recurse deeply
// calls this first. Returns false, errno set, when no stack could be set up.
bool InstallCrashSignalStack();

}  // namespace platform
