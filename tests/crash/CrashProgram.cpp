// A program that installs the crash handler and then crashes on purpose, the way the command line
// says. Only the crash tests run it; it is not shipped.
//
//   crash_program <mode> [library to load first]
//
// Before crashing it prints "crashing tid=<thread id>" (or "waiting tid=<id>" for "wait", which
// then waits to be sent a signal).
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "app/CrashHandler.h"

namespace {

volatile int* volatile g_nowhere = nullptr;
volatile int g_never = -1;
volatile int g_sink = 0;
volatile int g_zero = 0;

void Announce(const char* what) {
    printf("%s tid=%ld\n", what, static_cast<long>(syscall(SYS_gettid)));
    fflush(stdout);
}

}  // namespace

// The frames the tests look for in the debugger's backtrace; kept out of line and followed by
// work of their caller's, so that no call becomes a jump.
[[gnu::noinline]] void WriteThroughNull() {
    Announce("crashing");
    *g_nowhere = 1;
    g_sink = g_sink + 1;
}

[[gnu::noinline]] void WorkerMain() {
    WriteThroughNull();
    g_sink = g_sink + 1;
}

[[gnu::noinline]] void AbortNow() {
    Announce("crashing");
    abort();
}

[[gnu::noinline]] void ThrowUncaught() {
    Announce("crashing");
    throw std::runtime_error("nobody catches this");
}

[[gnu::noinline]] void WaitForSignal() {
    Announce("waiting");
    for (;;) pause();
}

[[gnu::noinline]] int Recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == g_never) return 0;
    return Recurse(depth + 1) + frame[0];
}

[[gnu::noinline]] void OverflowStack() {
    Announce("crashing");
    g_sink = Recurse(0);
}

[[gnu::noinline]] void OverflowOwnStack() {
    InstallCrashStackForThread();
    OverflowStack();
}

[[gnu::noinline]] void DivideByZero() {
    Announce("crashing");
    g_sink = g_sink / g_zero;
}

[[gnu::noinline]] void ExecuteIllegalInstruction() {
    Announce("crashing");
    __builtin_trap();
}

// Reads a mapped page that lies past the end of its (empty) file.
[[gnu::noinline]] void ReadPastMappedFile() {
    char name[] = "/tmp/crash-program-XXXXXX";
    const int fd = mkstemp(name);
    unlink(name);
    // Mapped as code too, so that the dump writer takes it for a module and reads its first bytes:
    // that read must fail, not fault.
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_SHARED, fd, 0);
    if (page == MAP_FAILED) page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    if (page == MAP_FAILED) return;
    Announce("crashing");
    g_sink = *static_cast<volatile char*>(page);
}

// Two threads fault at the same moment: one writes the dump, the other waits for the end.
[[gnu::noinline]] void CrashTwoThreadsAtOnce() {
    std::barrier meet(2);
    auto crash = [&meet] {
        meet.arrive_and_wait();
        WriteThroughNull();
    };
    std::thread first(crash), second(crash);
    first.join();
    second.join();
}

// A second installation changes neither the handler nor the signal stack.
bool InstallAgainChangesNothing() {
    struct sigaction before {
    }, after{};
    stack_t stackBefore{}, stackAfter{};
    sigaction(SIGSEGV, nullptr, &before);
    sigaltstack(nullptr, &stackBefore);
    InstallCrashHandler();
    sigaction(SIGSEGV, nullptr, &after);
    sigaltstack(nullptr, &stackAfter);
    return before.sa_sigaction == after.sa_sigaction && before.sa_flags == after.sa_flags &&
           stackBefore.ss_sp == stackAfter.ss_sp && stackBefore.ss_size == stackAfter.ss_size &&
           (before.sa_flags & SA_ONSTACK) != 0 && (stackBefore.ss_flags & SS_DISABLE) == 0;
}

int main(int argc, char** argv) {
    InstallCrashHandler();
    if (argc < 2) {
        fprintf(stderr,
                "usage: %s segv-thread|abort|throw|wait|overflow|overflow-thread|divide|trap|bus|two-threads|"
                "install-twice [library]\n",
                argv[0]);
        return 2;
    }
    if (argc > 2 && dlopen(argv[2], RTLD_NOW) == nullptr) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    const std::string_view mode = argv[1];
    if (mode == "segv-thread") {
        std::thread worker(WorkerMain);
        worker.join();
    } else if (mode == "abort") {
        AbortNow();
    } else if (mode == "throw") {
        ThrowUncaught();
    } else if (mode == "wait") {
        WaitForSignal();
    } else if (mode == "overflow") {
        OverflowStack();
    } else if (mode == "overflow-thread") {
        std::thread worker(OverflowOwnStack);
        worker.join();
    } else if (mode == "divide") {
        DivideByZero();
    } else if (mode == "trap") {
        ExecuteIllegalInstruction();
    } else if (mode == "bus") {
        ReadPastMappedFile();
    } else if (mode == "two-threads") {
        CrashTwoThreadsAtOnce();
    } else if (mode == "install-twice") {
        puts(InstallAgainChangesNothing() ? "unchanged" : "changed");
        WriteThroughNull();
    }
    fprintf(stderr, "no crash for mode %s\n", argv[1]);
    return 3;
}
