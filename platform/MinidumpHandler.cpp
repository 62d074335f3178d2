#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/Minidump.h"
#include "platform/MinidumpWriter.h"

namespace platform {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kPathCapacity = 4096;

// Prepared at install time, read by the handler.
char g_dumpPath[kPathCapacity];
minidump::SystemFacts g_facts;
std::atomic<bool> g_installed{false};
// The thread that writes the dump; 0 while no thread crashed.
std::atomic<pid_t> g_crashingThread{0};
std::atomic<int> g_crashSignal{0};

pid_t CurrentThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

void ResetFatalSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}

// Sends the signal again to this thread, now with its default action. It stays blocked while the
// handler runs and ends the process when the handler returns (a fault would also recur).
void ResendWithDefaultAction(int signal) {
    ResetFatalSignals();
    syscall(SYS_tgkill, getpid(), CurrentThreadId(), signal);
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const pid_t self = CurrentThreadId();
    pid_t owner = 0;
    if (!g_crashingThread.compare_exchange_strong(owner, self)) {
        if (owner != self) {
            // Another thread writes its dump and then ends the process.
            for (;;) pause();
        }
        // The writer itself faulted: no dump, end by the first signal at once.
        const int first = g_crashSignal.load();
        ResendWithDefaultAction(first);
        sigset_t unblock;
        sigemptyset(&unblock);
        sigaddset(&unblock, first);
        sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
        _exit(128 + first);  // not reached
    }
    g_crashSignal.store(signal);

    minidump::CrashContext crash;
    crash.signal = signal;
    crash.info = info;
    crash.context = static_cast<const ucontext_t*>(context);
    crash.processId = getpid();
    crash.threadId = self;
    minidump::WriteMinidump(g_dumpPath, crash, g_facts);

    ResendWithDefaultAction(signal);
    errno = savedErrno;
}

size_t SignalStackSize() {
    const long minimum = sysconf(_SC_SIGSTKSZ);
    const size_t size = 64 * 1024;
    return minimum > 0 && static_cast<size_t>(minimum) > size ? static_cast<size_t>(minimum) : size;
}

// An alternate signal stack with a guard page below it.
void* MapSignalStack(size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* memory = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    mprotect(memory, page, PROT_NONE);
    return static_cast<char*>(memory) + page;
}

void UnmapSignalStack(void* stack, size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    munmap(static_cast<char*>(stack) - page, size + page);
}

bool HasSignalStack() {
    stack_t current{};
    return sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0;
}

// Installs `stack` for the calling thread.
bool UseSignalStack(void* stack, size_t size) {
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = size;
    return sigaltstack(&alternate, nullptr) == 0;
}

// The stack a thread set up with InstallCrashSignalStack, given back when the thread ends.
struct ThreadSignalStack {
    void* stack = nullptr;
    size_t size = 0;
    ThreadSignalStack() = default;
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;
    ~ThreadSignalStack() {
        if (stack == nullptr) return;
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
        UnmapSignalStack(stack, size);
    }
};

}  // namespace

bool InstallMinidumpWriter(const char* dumpPath) {
    if (g_installed.exchange(true)) return true;

    const size_t length = dumpPath != nullptr ? strlen(dumpPath) : 0;
    if (length < kPathCapacity) memcpy(g_dumpPath, dumpPath, length);
    g_dumpPath[length < kPathCapacity ? length : 0] = '\0';
    minidump::CollectSystemFacts(g_facts);

    // The first thread's stack lives as long as the process.
    if (!HasSignalStack()) {
        const size_t size = SignalStackSize();
        void* stack = MapSignalStack(size);
        if (stack != nullptr && !UseSignalStack(stack, size)) UnmapSignalStack(stack, size);
    }

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    for (int signal : kFatalSignals) {
        if (sigaction(signal, &action, nullptr) != 0) ok = false;
    }
    return ok;
}

bool InstallCrashSignalStack() {
    thread_local ThreadSignalStack owned;
    if (owned.stack != nullptr || HasSignalStack()) return true;
    const size_t size = SignalStackSize();
    void* stack = MapSignalStack(size);
    if (stack == nullptr) return false;
    if (!UseSignalStack(stack, size)) {
        const int error = errno;
        UnmapSignalStack(stack, size);
        errno = error;
        return false;
    }
    owned.stack = stack;
    owned.size = size;
    return true;
}

}  // namespace platform
