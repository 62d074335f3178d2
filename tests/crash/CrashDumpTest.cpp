// The crash handler end to end: the crash program dies by the signal that crashed it, leaves
// Crash.dmp beside itself, and lldb reads the dump into a backtrace of the crashing thread.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CrashHandler.h"
#include "platform/ExecutablePath.h"
#include "tests/crash/DumpFile.h"

namespace crashtest {
namespace {

namespace fs = std::filesystem;

// Settings for RunProgram's child; the defaults change nothing about how it runs.
struct RunOptions {
    bool asNobody = false;  // drop root's rights, which ignore directory permissions
    // When not RLIM_INFINITY, the child's file size limit in bytes, soft and hard alike.
    rlim_t fileSizeLimit = RLIM_INFINITY;
    int signalWhenWaiting = 0;  // sent once the program prints "waiting"
};

struct Outcome {
    pid_t pid = 0;
    int status = 0;
    bool timedOut = false;
    std::string output;  // stdout and stderr

    // A timed-out run was ended by this file's own SIGKILL, so it never counts as dying by a
    // signal.
    bool DiedBy(int signal) const { return !timedOut && WIFSIGNALED(status) && WTERMSIG(status) == signal; }
    // The thread id the crash program printed before it crashed.
    long CrashingThread() const {
        // "crashing tid=" is looked for first; "waiting tid=" covers the mode that is crashed from
        // outside. Returns -1 when neither was printed.
        for (const char* word : {"crashing tid=", "waiting tid="}) {
            if (const auto at = output.find(word); at != std::string::npos) {
                return std::strtol(output.c_str() + at + strlen(word), nullptr, 10);
            }
        }
        return -1;
    }
};

// Text for failure messages: the captured output, then how the process ended.
std::string Describe(const Outcome& o) {
    std::string text = "output:\n" + o.output + "\n";
    if (o.timedOut) return text + "timed out";
    if (WIFSIGNALED(o.status)) return text + "killed by signal " + std::to_string(WTERMSIG(o.status));
    return text + "exit code " + std::to_string(WEXITSTATUS(o.status));
}

// Runs a program with its output captured; ends it after 60 s.
Outcome RunProgram(const std::vector<std::string>& args, const RunOptions& options = {}) {
    std::vector<char*> argv;
    // execvp takes a null-terminated array of char*, pointing into args, which outlives the call.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Fallback ids when getpwnam finds no "nobody" entry; both are looked up in the parent, before
    // fork.
    uid_t nobodyUid = 65534;
    gid_t nobodyGid = 65534;
    if (const passwd* nobody = getpwnam("nobody")) {
        nobodyUid = nobody->pw_uid;
        nobodyGid = nobody->pw_gid;
    }

    int pipeFds[2];
    // O_CLOEXEC keeps the pipe out of the exec'd program, but the dup2 copies onto stdout and
    // stderr lose the flag, so only those stay open there. If pipe2 fails, an empty Outcome
    // returns, which DiedBy treats as no signal.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    Outcome outcome;
    outcome.pid = fork();
    if (outcome.pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        const rlimit noCore{0, 0};
        // With the core limit at zero, the deliberate crashes leave no core file beside the dump
        // under test.
        setrlimit(RLIMIT_CORE, &noCore);
        if (options.fileSizeLimit != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            const rlimit fileSize{options.fileSizeLimit, options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &fileSize);
        }
        if (options.asNobody &&
            (setgroups(0, nullptr) != 0 || setgid(nobodyGid) != 0 || setuid(nobodyUid) != 0)) {
            _exit(97);
        }
        execvp(argv[0], argv.data());
        // Exit code 98 means exec failed.
        _exit(98);
    }
    // The parent closes its write end so that read sees end of file once the child's copies are
    // closed too.
    close(pipeFds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool signalled = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{pipeFds[0], POLLIN, 0};
        // One deadline covers all reads, so the wait shrinks each loop. No time left, or poll
        // timing out, kills the child and marks the timeout.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
            kill(outcome.pid, SIGKILL);
            outcome.timedOut = true;
            break;
        }
        char buffer[4096];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        // A read interrupted by a signal is retried; end of file or any other error ends the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        outcome.output.append(buffer, static_cast<size_t>(n));
        // Output accumulates, so "waiting" is found even when split across reads; the signal goes
        // only once.
        if (options.signalWhenWaiting != 0 && !signalled &&
            outcome.output.find("waiting") != std::string::npos) {
            kill(outcome.pid, options.signalWhenWaiting);
            signalled = true;
        }
    }
    close(pipeFds[0]);
    // Reaps the child in every case, including after SIGKILL, retrying while a signal interrupts
    // the wait.
    while (waitpid(outcome.pid, &outcome.status, 0) < 0 && errno == EINTR) {
    }
    return outcome;
}

// True when the backtrace names the functions in this order, innermost first.
bool FramesInOrder(const std::string& backtrace, const std::vector<std::string>& functions) {
    size_t at = 0;
    for (const auto& function : functions) {
        // Each function is searched for after a backtick, starting just past the previous match,
        // so they must appear in list order. For {A, main}, a main found only before A fails.
        at = backtrace.find("`" + function, at);
        if (at == std::string::npos) return false;
        ++at;
    }
    return true;
}

class CrashDumpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "nimbrel-crash-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, hence the writable std::string buffer.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << strerror(errno);
        dir_ = pattern;
        program_ = dir_ + "/crash_program";
        // The crash program is copied in because the dump is written beside the executable, which
        // gives each test its own Crash.dmp.
        fs::copy_file(CRASH_PROGRAM, program_);
        dump_ = dir_ + "/Crash.dmp";
    }
    void TearDown() override {
        // The write-protection test leaves the directory 0555; restoring owner rights lets
        // remove_all delete its contents.
        chmod(dir_.c_str(), 0700);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    Outcome Crash(const std::string& mode, const RunOptions& options = {}) {
        return RunProgram({program_, mode}, options);
    }
    Outcome CrashAfterLoading(const std::string& mode, const std::string& library) {
        return RunProgram({program_, mode, library});
    }
    std::string Backtrace() {
        // lldb runs in batch mode, loads the dump as a core with the program for symbols, and runs
        // bt.
        const Outcome lldb = RunProgram({"lldb", "-b", "-c", dump_, program_, "-o", "bt"});
        EXPECT_TRUE(!lldb.timedOut && WIFEXITED(lldb.status) && WEXITSTATUS(lldb.status) == 0)
            << "lldb (scripts/install-deps.sh installs it): " << Describe(lldb);
        return lldb.output;
    }

    std::string dir_;
    std::string program_;
    std::string dump_;
};

struct BacktraceCase {
    const char* mode;
    int signal;
    const char* stopReason;
    std::vector<std::string> frames;  // innermost first
};

TEST_F(CrashDumpTest, LldbShowsTheCrashingFunctionAndItsCallers) {
    const BacktraceCase cases[] = {
        {"segv-thread", SIGSEGV, "signal SIGSEGV", {"WriteThroughNull", "WorkerMain"}},
        {"abort", SIGABRT, "signal SIGABRT", {"AbortNow", "main"}},
        {"throw", SIGABRT, "signal SIGABRT", {"ThrowUncaught", "main"}},
        {"wait", SIGSEGV, "signal SIGSEGV", {"WaitForSignal", "main"}},  // kill -SEGV from outside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Removing the last case's dump lets exists() below prove that this run wrote one.
        fs::remove(dump_);
        RunOptions options;
        // Only the wait mode is crashed from outside: RunProgram sends SIGSEGV once the program
        // prints "waiting".
        if (std::string_view(c.mode) == "wait") options.signalWhenWaiting = SIGSEGV;
        const Outcome crash = Crash(c.mode, options);
        ASSERT_TRUE(crash.DiedBy(c.signal)) << Describe(crash);
        ASSERT_TRUE(fs::exists(dump_));
        const std::string bt = Backtrace();
        EXPECT_NE(bt.find(std::string("stop reason = ") + c.stopReason), std::string::npos) << bt;
        EXPECT_TRUE(FramesInOrder(bt, c.frames)) << bt;
    }
}

TEST_F(CrashDumpTest, DumpHoldsTheCrashingThreadModulesAndSignal) {
    // The library is loaded after the handler was installed; its name is not ASCII (the dump holds
    // names as UTF-16).
    const std::string late = dir_ + "/libcrash_sp\u00e4t_\U0001F642.so";
    fs::copy_file(CRASH_LATE_LIBRARY, late);
    const Outcome crash = CrashAfterLoading("segv-thread", late);
    ASSERT_TRUE(crash.DiedBy(SIGSEGV)) << Describe(crash);
    Dump dump;
    // ReadDump returns an empty string on success and an error text otherwise, which ASSERT_EQ
    // prints.
    ASSERT_EQ(ReadDump(dump_, dump), "");

    // recordsEnd equal to fileSize means the last record ends exactly at the end of the file.
    EXPECT_EQ(dump.recordsEnd, dump.fileSize) << "bytes after the last record";
    for (uint32_t type :
         {md::kSystemInfoStream, md::kMiscInfoStream, md::kThreadListStream, md::kModuleListStream,
          md::kMemoryListStream, md::kExceptionStream, md::kLinuxMapsStream}) {
        EXPECT_EQ(dump.streams.count(type), 1u) << "stream " << type;
    }
    EXPECT_EQ(dump.system.processorArchitecture, md::kArchitectureAmd64);
    EXPECT_EQ(dump.system.platformId, md::kPlatformLinux);
    EXPECT_EQ(dump.kernel.rfind("Linux ", 0), 0u) << dump.kernel;
    EXPECT_GE(dump.system.numberOfProcessors, 1);
    EXPECT_EQ(dump.misc.flags1 & md::kMiscProcessId, md::kMiscProcessId);
    EXPECT_EQ(dump.misc.processId, static_cast<uint32_t>(crash.pid));

    // The crashing worker thread, its registers and its stack.
    ASSERT_EQ(dump.threads.size(), 1u);
    const md::Thread& thread = dump.threads[0];
    EXPECT_EQ(thread.threadId, static_cast<uint32_t>(crash.CrashingThread()));
    // On Linux the first thread's id equals the pid, so a different id shows the worker was
    // recorded.
    EXPECT_NE(thread.threadId, static_cast<uint32_t>(crash.pid)) << "the worker, not the first thread";
    EXPECT_EQ(dump.threadContext.contextFlags, md::kContextFull);
    // The range holding rsp must be the one recorded as the thread's stack, and it must start at
    // least 128 bytes below rsp.
    const md::MemoryDescriptor* stack = dump.MemoryHolding(dump.threadContext.rsp);
    ASSERT_NE(stack, nullptr) << "no memory at rsp";
    EXPECT_EQ(stack->startOfMemoryRange, thread.stack.startOfMemoryRange);
    EXPECT_EQ(stack->memory.rva, thread.stack.memory.rva);
    EXPECT_LE(stack->startOfMemoryRange, dump.threadContext.rsp - 128);

    // The signal, its fault address and the same thread and context.
    EXPECT_EQ(dump.exception.threadId, thread.threadId);
    // The exception code carries the signal number and the flags the si_code. SEGV_MAPERR at
    // address 0 fits the write through null.
    EXPECT_EQ(dump.exception.exceptionRecord.exceptionCode, static_cast<uint32_t>(SIGSEGV));
    EXPECT_EQ(dump.exception.exceptionRecord.exceptionFlags, static_cast<uint32_t>(SEGV_MAPERR));
    EXPECT_EQ(dump.exception.exceptionRecord.exceptionAddress, 0u);
    EXPECT_EQ(dump.exception.threadContext.rva, thread.threadContext.rva);

    // The modules: the program, first, holding the crashing instruction; the late library; libc.
    ASSERT_FALSE(dump.modules.empty());
    // The program itself comes first, named by its full path.
    EXPECT_EQ(dump.modules[0].name, program_);
    for (const std::string& path : {program_, late}) {
        SCOPED_TRACE(path);
        const DumpModule* module = dump.ModuleNamed(path);
        ASSERT_NE(module, nullptr);
        // The expected CodeView record is the four bytes below followed by the file's build id.
        const std::vector<uint8_t> id = BuildIdOfFile(path);
        ASSERT_FALSE(id.empty());
        std::vector<uint8_t> expected = {'L', 'E', 'p', 'B'};  // 0x4270454C, little-endian
        expected.insert(expected.end(), id.begin(), id.end());
        EXPECT_EQ(module->codeView, expected);
    }
    const md::Module& program = dump.ModuleNamed(program_)->record;
    // rip must fall inside the program's image, where the faulting function lives.
    EXPECT_GE(dump.threadContext.rip, program.baseOfImage);
    EXPECT_LT(dump.threadContext.rip, program.baseOfImage + program.sizeOfImage);
    EXPECT_TRUE(std::any_of(dump.modules.begin(), dump.modules.end(), [](const DumpModule& m) {
        return m.name.find("/libc.so") != std::string::npos;
    }));
    // The late library must also appear in the captured maps text.
    EXPECT_NE(dump.maps.find(late), std::string::npos);
}

TEST_F(CrashDumpTest, EveryFatalSignalLeavesItsDumpAndEndsTheProcess) {
    struct Case {
        const char* mode;
        int signal;
    };
    // Each mode dies by a different fatal signal. Each must leave a parseable dump with one
    // thread, memory at its stack pointer, and the thread id the program printed.
    const Case cases[] = {{"divide", SIGFPE},
                          {"trap", SIGILL},
                          {"bus", SIGBUS},
                          {"abort", SIGABRT},
                          // Both threads fault: one dump, of one of them; the process still ends.
                          {"two-threads", SIGSEGV}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        fs::remove(dump_);
        const Outcome crash = Crash(c.mode);
        ASSERT_TRUE(crash.DiedBy(c.signal)) << Describe(crash);
        Dump dump;
        ASSERT_EQ(ReadDump(dump_, dump), "");
        EXPECT_EQ(dump.exception.exceptionRecord.exceptionCode, static_cast<uint32_t>(c.signal));
        ASSERT_EQ(dump.threads.size(), 1u);
        EXPECT_NE(crash.output.find("crashing tid=" + std::to_string(dump.threads[0].threadId)),
                  std::string::npos)
            << crash.output;
        EXPECT_NE(dump.MemoryHolding(dump.threadContext.rsp), nullptr);
        EXPECT_EQ(dump.recordsEnd, dump.fileSize);
    }
}

TEST_F(CrashDumpTest, EachCrashOverwritesTheDump) {
    // A stack overflow's dump is large; the abort after it leaves only its own, smaller one.
    const Outcome first = Crash("overflow");
    ASSERT_TRUE(first.DiedBy(SIGSEGV)) << Describe(first);
    const auto firstSize = fs::file_size(dump_);
    const Outcome second = Crash("abort");
    ASSERT_TRUE(second.DiedBy(SIGABRT)) << Describe(second);

    Dump dump;
    ASSERT_EQ(ReadDump(dump_, dump), "");
    EXPECT_EQ(dump.misc.processId, static_cast<uint32_t>(second.pid));
    EXPECT_EQ(dump.exception.exceptionRecord.exceptionCode, static_cast<uint32_t>(SIGABRT));
    EXPECT_LT(dump.fileSize, firstSize);
    EXPECT_EQ(dump.recordsEnd, dump.fileSize) << "bytes of the first dump left behind";
}

TEST_F(CrashDumpTest, StackOverflowIsDumpedFromTheAlternateStack) {
    // The first thread has its alternate stack from the installation; a worker asks for its own.
    for (const char* mode : {"overflow", "overflow-thread"}) {
        SCOPED_TRACE(mode);
        fs::remove(dump_);
        const Outcome crash = Crash(mode);
        ASSERT_TRUE(crash.DiedBy(SIGSEGV)) << Describe(crash);
        Dump dump;
        ASSERT_EQ(ReadDump(dump_, dump), "");
        EXPECT_EQ(dump.exception.exceptionRecord.exceptionCode, static_cast<uint32_t>(SIGSEGV));
        ASSERT_EQ(dump.threads.size(), 1u);
        EXPECT_EQ(dump.threads[0].threadId, static_cast<uint32_t>(crash.CrashingThread()));
        // The stack pointer sits in the guard gap below the stack: the stack above it is kept.
        ASSERT_EQ(dump.memory.size(), 1u);
        // Over 64 KiB of the stack above the stack pointer is kept.
        EXPECT_GT(dump.memory[0].memory.dataSize, 64u * 1024);
        EXPECT_EQ(dump.recordsEnd, dump.fileSize);
    }
}

TEST_F(CrashDumpTest, WriteProtectedDirectoryLeavesNoFile) {
    // Root writes into any directory: the program then runs as "nobody". Once into a directory
    // open to everyone, which shows that it can leave a dump, then into a write-protected one.
    RunOptions options;
    // Only root needs to become nobody; other users already obey directory permissions.
    options.asNobody = geteuid() == 0;
    // 0777 lets nobody create the dump in the first run, proving a dump is possible there.
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    const Outcome allowed = Crash("segv-thread", options);
    // 97 is RunProgram's child reporting that setgroups, setgid or setuid failed.
    if (options.asNobody && WIFEXITED(allowed.status) && WEXITSTATUS(allowed.status) == 97) {
        GTEST_SKIP() << "cannot drop root's rights here (setuid to nobody refused), and root ignores "
                        "directory write protection";
    }
    ASSERT_TRUE(allowed.DiedBy(SIGSEGV)) << Describe(allowed);
    ASSERT_TRUE(fs::exists(dump_));
    fs::remove(dump_);

    // 0555 keeps the directory readable and searchable but not writable, so the dump cannot be
    // created. The process must still die by SIGSEGV.
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    const Outcome refused = Crash("segv-thread", options);
    EXPECT_TRUE(refused.DiedBy(SIGSEGV)) << Describe(refused);
    EXPECT_FALSE(fs::exists(dump_));
}

TEST_F(CrashDumpTest, FailedWriteLeavesNoFile) {
    // The dump grows past a 4 KiB file size limit: the write fails (EFBIG) and the cut file goes.
    RunOptions options;
    options.fileSizeLimit = 4096;
    const Outcome crash = Crash("segv-thread", options);
    EXPECT_TRUE(crash.DiedBy(SIGSEGV)) << Describe(crash);
    EXPECT_FALSE(fs::exists(dump_));
}

TEST_F(CrashDumpTest, SecondInstallationChangesNothing) {
    const Outcome crash = Crash("install-twice");
    ASSERT_TRUE(crash.DiedBy(SIGSEGV)) << Describe(crash);
    // The crash program's output must contain "unchanged", and the dump after its crash must still
    // be a normal SIGSEGV dump.
    EXPECT_NE(crash.output.find("unchanged"), std::string::npos) << crash.output;
    Dump dump;
    ASSERT_EQ(ReadDump(dump_, dump), "");
    EXPECT_EQ(dump.exception.exceptionRecord.exceptionCode, static_cast<uint32_t>(SIGSEGV));
}

TEST(CrashDumpPath, IsBesideTheExecutable) {
    const auto executable = platform::ExecutablePath();
    ASSERT_TRUE(executable);
    char path[PATH_MAX] = {};
    // GetCrashDumpPath fills a caller buffer with a NUL-terminated path and returns false when the
    // path does not fit.
    ASSERT_TRUE(GetCrashDumpPath(path, sizeof path));
    EXPECT_EQ(std::string(path), fs::path(*executable).parent_path().string() + "/Crash.dmp");

    // Too small a buffer: false, and the buffer stays as it was.
    const size_t exact = strlen(path);
    char small[PATH_MAX];
    memset(small, 'x', sizeof small);
    // exact bytes leave no room for the terminating NUL: false, with no byte written. exact + 1
    // fits.
    EXPECT_FALSE(GetCrashDumpPath(small, exact));
    EXPECT_TRUE(std::all_of(small, small + sizeof small, [](char c) { return c == 'x'; }));
    EXPECT_TRUE(GetCrashDumpPath(small, exact + 1));
    EXPECT_STREQ(small, path);
}

}  // namespace
}  // namespace crashtest
