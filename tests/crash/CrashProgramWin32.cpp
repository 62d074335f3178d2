// A Windows program that installs the crash handler and then crashes on purpose, the way the
// command line says. Only the crash tests run it; it is not shipped.
//
//   crash_program <mode>
#include <windows.h>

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

}  // namespace

[[gnu::noinline]] void WriteThroughNull() {
    *g_nowhere = 1;
    g_sink = g_sink + 1;
}

[[gnu::noinline]] int Recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == g_never) return 0;
    return Recurse(depth + 1) + frame[0];
}

[[gnu::noinline]] void CrashOnThread() {
    std::thread([] { WriteThroughNull(); }).join();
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

int main(int argc, char** argv) {
    InstallCrashHandler();
    InstallCrashHandler();  // a second call changes nothing
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "segv") WriteThroughNull();
    if (mode == "segv-thread") CrashOnThread();
    if (mode == "abort") abort();
    if (mode == "throw") throw std::runtime_error("nobody catches this");
    if (mode == "overflow") g_sink = Recurse(0);
    if (mode == "two-threads") CrashTwoThreadsAtOnce();
    if (mode == "exit") return 0;
    std::fprintf(stderr, "usage: %s segv|segv-thread|abort|throw|overflow|two-threads|exit\n", argv[0]);
    return 2;
}
