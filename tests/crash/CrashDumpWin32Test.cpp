// The crash dump on Windows end to end: the crash program, started in a directory of its own,
// must end with its exception's code and leave Crash.dmp beside itself, a minidump whose exception
// stream names that code.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/MinidumpFormat.h"

namespace {

namespace fs = std::filesystem;
namespace md = platform::minidump;

// The code the crash handler raises for abort() (and so for an uncaught C++ exception).
constexpr DWORD kAbortException = 0xE0AB0127;

struct Run {
    fs::path directory;
    DWORD exitCode = 0;
};

// The crash program lies beside this test program.
fs::path CrashProgram() {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return fs::path(self).parent_path() / "crash_program.exe";
}

fs::path ProgramCopy(const std::string& name) {
    const fs::path directory =
        fs::temp_directory_path() / ("nimbrel-crash-" + name + "-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    fs::copy_file(CrashProgram(), directory / "crash_program.exe");
    return directory;
}

std::optional<Run> RunProgram(const fs::path& directory, const std::string& mode) {
    std::wstring commandLine =
        L"\"" + (directory / "crash_program.exe").wstring() + L"\" " + std::wstring(mode.begin(), mode.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return std::nullopt;
    CloseHandle(process.hThread);
    const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    Run run{directory, 0};
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    if (waited != WAIT_OBJECT_0) return std::nullopt;
    return run;
}

std::vector<char> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

template <typename T>
std::optional<T> At(const std::vector<char>& bytes, size_t offset) {
    if (offset + sizeof(T) > bytes.size()) return std::nullopt;
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The stream of `type` in the dump's directory, as its location.
std::optional<md::LocationDescriptor> FindStream(const std::vector<char>& dump, uint32_t type) {
    const auto header = At<md::Header>(dump, 0);
    if (!header) return std::nullopt;
    for (uint32_t i = 0; i < header->numberOfStreams; ++i) {
        const auto entry = At<md::Directory>(dump, header->streamDirectoryRva + i * sizeof(md::Directory));
        if (entry && entry->streamType == type) return entry->location;
    }
    return std::nullopt;
}

class CrashDumpWin32 : public testing::TestWithParam<std::pair<const char*, DWORD>> {};

TEST_P(CrashDumpWin32, EndsWithTheExceptionAndLeavesItsDump) {
    const auto [mode, code] = GetParam();
    const fs::path directory = ProgramCopy(mode);
    const auto run = RunProgram(directory, mode);
    ASSERT_TRUE(run) << "the program did not end";
    EXPECT_EQ(run->exitCode, code);

    const auto dump = ReadFile(directory / "Crash.dmp");
    const auto header = At<md::Header>(dump, 0);
    ASSERT_TRUE(header) << "no dump beside the program";
    EXPECT_EQ(header->signature, md::kSignature);
    EXPECT_EQ(header->version & 0xFFFF, md::kVersion);

    const auto exception = FindStream(dump, md::kExceptionStream);
    ASSERT_TRUE(exception);
    const auto stream = At<md::ExceptionStream>(dump, exception->rva);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->exceptionRecord.exceptionCode, code);
    EXPECT_TRUE(FindStream(dump, md::kThreadListStream)) << "the threads";
    EXPECT_TRUE(FindStream(dump, md::kModuleListStream)) << "the modules, for symbols";
    EXPECT_TRUE(FindStream(dump, md::kMemoryListStream)) << "the stack, for the callers";
    EXPECT_EQ(header->flags, 0x1000u) << "a normal dump with thread information (MiniDumpWithThreadInfo)";
    fs::remove_all(directory);
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashDumpWin32,
                         testing::Values(std::pair{"segv", DWORD{EXCEPTION_ACCESS_VIOLATION}},
                                         std::pair{"segv-thread", DWORD{EXCEPTION_ACCESS_VIOLATION}},
                                         std::pair{"two-threads", DWORD{EXCEPTION_ACCESS_VIOLATION}},
                                         std::pair{"abort", kAbortException},
                                         std::pair{"throw", kAbortException}),
                         [](const auto& test) {
                             std::string name = test.param.first;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// Wine (8) ends a thread whose stack overflows into its last guard page at once, without an
// exception for any handler; Windows raises EXCEPTION_STACK_OVERFLOW with the stack the thread was
// guaranteed (SetThreadStackGuarantee) left for the filter.
bool RunsUnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(CrashDumpWin32Overflow, AStackOverflowLeavesItsDump) {
    if (RunsUnderWine()) GTEST_SKIP() << "Wine runs no handler for a stack overflow";
    const fs::path directory = ProgramCopy("overflow");
    const auto run = RunProgram(directory, "overflow");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitCode, DWORD{EXCEPTION_STACK_OVERFLOW});
    const auto dump = ReadFile(directory / "Crash.dmp");
    EXPECT_EQ(At<md::Header>(dump, 0).value_or(md::Header{}).signature, md::kSignature);
    const auto exception = FindStream(dump, md::kExceptionStream);
    ASSERT_TRUE(exception);
    const auto stream = At<md::ExceptionStream>(dump, exception->rva);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->exceptionRecord.exceptionCode, DWORD{EXCEPTION_STACK_OVERFLOW});
    fs::remove_all(directory);
}

TEST(CrashDumpWin32Edges, NoCrashNoDumpAndEveryCrashOverwritesIt) {
    const fs::path directory = ProgramCopy("edges");
    auto run = RunProgram(directory, "exit");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitCode, 0u);
    EXPECT_FALSE(fs::exists(directory / "Crash.dmp"));

    std::ofstream(directory / "Crash.dmp") << "an older file";
    run = RunProgram(directory, "abort");
    ASSERT_TRUE(run);
    const auto dump = ReadFile(directory / "Crash.dmp");
    EXPECT_EQ(At<md::Header>(dump, 0).value_or(md::Header{}).signature, md::kSignature);
    fs::remove_all(directory);
}

}  // namespace
