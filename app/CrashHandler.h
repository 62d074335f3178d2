// The crash dump: when a fatal signal (a fault, an illegal instruction, a division by zero, an
// abort or an uncaught exception) ends the program on any thread, the process writes Crash.dmp
// beside the executable and then ends by that same signal. A debugger opens the dump with the
// executable (lldb -c Crash.dmp nimbrel, then bt).
#pragma once

#include <cstddef>

// Called first thing in main, on the first thread, before any other thread exists. Installs the
// handler for the fatal signals in every thread and an alternate signal stack for the calling
// thread. The first call installs; later calls change nothing. The dump path is fixed now: a
// crash writes to the executable's directory as it was at start-up. Every crash overwrites the
// file; when it cannot be written (a write-protected directory, a full disk) no file is left.
void InstallCrashHandler();

// The dump's path, the executable's directory plus the separator and "Crash.dmp", as UTF-8 with
// its terminator.
// False, and `buffer` untouched, when the executable's path is unknown or the result does not fit
// into `capacity` bytes.
bool GetCrashDumpPath(char* buffer, size_t capacity);

// Threads started later run the handler on their own stack, which serves every crash but an
// overflow of that stack. A thread that may recurse deeply calls this first to get an alternate
// signal stack of its own (freed when the thread ends). Any thread.
void InstallCrashStackForThread();
