// The logging library beside this test program is loaded for real on first use.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/RegMisc.h"
#include "core/TraceLog.h"
#include "core/TraceSite.h"
#include "platform/SystemError.h"
#include "platform/TextConversion.h"
#include "tests/unit/TestSystem.h"

namespace {

namespace fs = std::filesystem;

// Paths cross to the library as wide text of their UTF-8 form, on every system.
std::wstring WidePath(const fs::path& path) {
    // u8string gives UTF-8 bytes whatever the native encoding, so a non-ASCII temporary path
    // survives; a failed conversion yields an empty string.
    const std::u8string utf8 = path.u8string();
    return platform::Utf8ToWide(std::string(utf8.begin(), utf8.end())).value_or(std::wstring());
}

// Reverses WidePath, taking the library's wide text back to a path through UTF-8.
fs::path PathOf(const wchar_t* wide) {
    const std::string utf8 = platform::WideToUtf8(wide).value_or(std::string());
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// A missing file yields no lines.
std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// All tests of the suite share one scratch directory named by the process id, which is removed
// afterwards. programState_ is where the library's default log must land: under scratch on POSIX,
// and in the local application data folder on Windows.
class TraceLogTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        state_ = fs::temp_directory_path() / ("nimbrel-state-" + std::to_string(testsystem::ProcessId()));
        fs::create_directories(state_);
        programState_ = testsystem::PrepareProgramStateDirectory(state_);
    }
    static void TearDownTestSuite() { fs::remove_all(state_); }
    static fs::path state_, programState_;
};
fs::path TraceLogTest::state_, TraceLogTest::programState_;

TEST_F(TraceLogTest, WritesFailureLinesFromManyThreadsToTheDefaultPath) {
    wchar_t path[260] = {};
    ASSERT_EQ(LogGetDefaultPath(path, 260), 0u);
    const fs::path file = PathOf(path);
    // The default path is the prepared folder plus Nimbrel.log, and by then the folder must exist.
    EXPECT_EQ(file, programState_ / "Nimbrel.log");
    EXPECT_TRUE(fs::is_directory(programState_));
    // Where the system gives no way to move the folder, the log may hold an earlier run's lines.
    const size_t earlierLines = fs::exists(file) ? Lines(file).size() : 0;
    wchar_t tiny[8] = {};
    // Eight units cannot hold the path, so the short buffer fails.
    EXPECT_EQ(MessageIndexOf(LogGetDefaultPath(tiny, 8)), kMsgBufferTooSmall);

    ASSERT_EQ(LogOpen(path, kLogFileLimit, kLogTotalLimit), 0u);
    constexpr TraceSite kTrace{".\\FilePublic"};
    // System error 5 is set before Fail, which must carry it in the returned code beside the
    // message index.
    platform::SetLastSystemError(5);
    const nRet code = kTrace.Fail(kMsgOpenFile);
    EXPECT_EQ(MessageIndexOf(code), kMsgOpenFile);
    EXPECT_EQ(SystemErrorOf(code), 5u);

    // 8 threads of 400 lines each give 3200 lines, and thread numbers 0 to 7 fit the single digit
    // the pattern expects.
    constexpr int kThreads = 8, kLinesEach = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLinesEach; ++i) LogPrint(L"%S %d %d %d\n", ".\\DownloadFile", 400, t, i);
        });
    }
    for (auto& thread : threads) thread.join();
    LogPrint(L"%S %d Locale Name:%S\n", ".\\DownlaodWinISO", 77,
             "Gr\xC3\xBC\xC3\x9F"
             "e \xE6\x97\xA5");
    ASSERT_EQ(LogClose(), 0u);
    // A second close reports not initialised. Printing after close still returns 0 and must add no
    // line, since any extra line fails the loop below.
    EXPECT_EQ(MessageIndexOf(LogClose()), kMsgNotInitialized);
    EXPECT_EQ(LogPrint(L"%S %d after close\n", ".\\main", 1), 0u);

    auto lines = Lines(file);
    // Only this run's lines are checked.
    lines.erase(lines.begin(),
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(earlierLines, lines.size())));
    char expectedFailure[128];
    // The failure line ends with the module, the line number taken from the code, and the code as
    // 16 hex digits.
    std::snprintf(expectedFailure, sizeof expectedFailure, " .\\FilePublic %u nRet=0x%016llX", LineOf(code),
                  static_cast<unsigned long long>(code));
    const std::regex segment(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] \.\\DownloadFile 400 (\d) (\d+)$)");
    int failureLines = 0, segmentLines = 0, localeLines = 0;
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        std::smatch m;
        if (line.ends_with(expectedFailure)) {
            ++failureLines;
        } else if (std::regex_match(line, m, segment)) {
            const int t = std::stoi(m[1]);
            // next[t] is the index the thread's next line must carry, so a missing, repeated or
            // reordered line fails.
            EXPECT_EQ(std::stoi(m[2]), next[t]++) << "each thread's lines arrive whole and in order";
            ++segmentLines;
        } else if (line.ends_with(" .\\DownlaodWinISO 77 Locale Name:Gr\xC3\xBC\xC3\x9F"
                                  "e \xE6\x97\xA5")) {
            ++localeLines;
        } else {
            ADD_FAILURE() << "unexpected line: " << line;
        }
    }
    EXPECT_EQ(failureLines, 1);
    EXPECT_EQ(segmentLines, kThreads * kLinesEach);
    EXPECT_EQ(localeLines, 1);
}

// With 1000 bytes per file and 3000 in total, 200 lines spill into .1 and .2, each no larger than
// 1000, and nothing reaches .3. The newest line stays in the main file.
TEST_F(TraceLogTest, KeepsTheLogWithinItsSizes) {
    const fs::path file = state_ / "small.log";
    ASSERT_EQ(LogOpen(WidePath(file).c_str(), 1000, 3000), 0u);
    for (int i = 0; i < 200; ++i) LogPrint(L"%S %d nRet=0x%016llX\n", ".\\main", i, 0ULL);
    ASSERT_EQ(LogClose(), 0u);
    for (const auto& f : {file, fs::path(file.string() + ".1"), fs::path(file.string() + ".2")}) {
        ASSERT_TRUE(fs::exists(f)) << f;
        EXPECT_LE(fs::file_size(f), 1000u) << f;
    }
    EXPECT_FALSE(fs::exists(file.string() + ".3"));
    EXPECT_TRUE(Lines(file).back().ends_with(" .\\main 199 nRet=0x0000000000000000"));
}

TEST_F(TraceLogTest, ARegistryFailureTracesItsStatusThenItsCode) {
    const std::u16string key = testsystem::PrepareRegistryKey(state_);
    const fs::path file = state_ / "registry.log";
    ASSERT_EQ(LogOpen(WidePath(file).c_str(), kLogFileLimit, kLogTotalLimit), 0u);
    uint32_t type = 0, size = 0;
    const nRet code = QueryRegistryValue(key.c_str(), u"Missing", &type, nullptr, &size);
    ASSERT_EQ(LogClose(), 0u);
    // NIMBREL_REGISTRY is removed so later tests do not use this store.
    testsystem::UnsetVariable("NIMBREL_REGISTRY");

    // A missing value maps to not-found with system error 2. The log gets exactly two lines: the
    // raw status first, then the code.
    EXPECT_EQ(MessageIndexOf(code), kMsgNotFound);
    EXPECT_EQ(SystemErrorOf(code), 2u);
    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_search(lines[0], std::regex(R"( \.\\RegMisc \d+ dwErrNo=0x2$)"))) << lines[0];
    char expected[64];
    std::snprintf(expected, sizeof expected, " .\\RegMisc %u nRet=0x%016llX", LineOf(code),
                  static_cast<unsigned long long>(code));
    EXPECT_TRUE(lines[1].ends_with(expected)) << lines[1];
}

}  // namespace
