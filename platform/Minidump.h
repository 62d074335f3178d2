// The crash dump writer: when a fault, an illegal instruction, a division by zero or an abort
// ends the program on any thread, a minidump of the crashing thread and the loaded modules, then
// the end of the process.
#pragma once

namespace platform {

// Installs the writer for every thread of the process. The dump goes to `dumpPath` (UTF-8, copied
// now; an empty path, or one longer than 4095 bytes, writes no dump but still installs the
// writer). Once per process: later calls change nothing and return true. Returns false, the last
// system error set, when it could not be installed. Call it on the first thread before any other
// thread exists; it also prepares that thread's stack (InstallCrashSignalStack).
//
// POSIX systems: a handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT (an uncaught C++
// exception ends in SIGABRT). Using async-signal-safe calls only (everything else is prepared
// here), it reads /proc/self/maps, so libraries loaded later are listed, writes the dump with
// open/write/close, removes the file again when a write fails, and sends itself the same signal
// with its default action.
//
// Windows: the process's top-level exception filter (SetUnhandledExceptionFilter), which writes
// the dump with dbghelp's MiniDumpWriteDump (normal dump with thread information), removes the
// file again when that fails, and lets the process end with the exception's code, without the
// system's error box. abort() (and so an uncaught C++ exception) raises an exception that reaches
// the same filter.
//
// On both, a second thread that crashes meanwhile waits for that end.
bool InstallMinidumpWriter(const char* dumpPath);

// Prepares the calling thread so that a crash by overflowing its own stack still writes a dump
// (POSIX: an alternate signal stack of its own, freed when the thread ends, unless it has one;
// Windows: stack space the system keeps back for the filter, SetThreadStackGuarantee). Threads
// created after InstallMinidumpWriter lack it: every crash but an overflow of their stack is still
// dumped. A thread that may recurse deeply calls this first. Returns false, the last system error
// set, when the thread could not be prepared.
bool InstallCrashSignalStack();

}  // namespace platform
