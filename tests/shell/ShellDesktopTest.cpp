// The program on a virtual display: the language it speaks whatever the environment says, the
// single-instance rule with and without a window manager, and a crash dump of the running program.
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/shell/Desktop.h"
#include "tests/support/TestSupport.h"

namespace shelltest {
namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;

// The main window's title; VisibleWindows counts windows by it and wmctrl -c closes the window by
// it, so every test of the running program depends on it.
constexpr char kTitle[] = "Nimbrel";

// A copy of the program laid out as installed: bin/ with the program, the logging library and a
// settings file of the test's own, and res/ with the catalogues. The copies are real files because
// the program finds its directory from its own path.
class Installation {
  public:
    // With no `bin` argument the program goes to root_/bin. A `bin` given elsewhere takes the
    // program, probe, settings file and res/ with it, while log() and the home stay under root_.
    // `withLog` false leaves the logging library out of the copy.
    explicit Installation(const std::string& settings, const fs::path& bin = {}, bool withLog = true) {
        bin_ = bin.empty() ? root_.path() / "bin" : bin;
        fs::create_directories(bin_);
        for (const char* file : {NIMBREL_PROGRAM, NIMBREL_PROBE, NIMBREL_LOG_LIBRARY}) {
            // `file` is a const char*, so the comparison goes through string_view to compare the
            // text rather than the pointers.
            if (!withLog && file == std::string_view(NIMBREL_LOG_LIBRARY)) continue;
            fs::copy_file(file, bin_ / fs::path(file).filename());
        }
        // res/ is placed beside bin/, at bin_'s parent, so a bin/ in a deep directory gives a
        // catalogue path just as deep.
        fs::create_directory_symlink(NIMBREL_CATALOGUES, bin_.parent_path() / "res");
        // The settings text must end in a newline, because the language list follows it inside
        // [Settings]. With "CurrentLanguage=de_DE\n" the file reads "[Settings]",
        // "CurrentLanguage=de_DE", "LanguageCount=3", "[Language0]" and so on; with "" the count
        // follows the header directly.
        testsupport::WriteFile(bin_ / "Nimbrel.ini", "[Settings]\n" + settings + kLanguages);
    }
    // These names must match the file names of the copied build outputs, because the copies keep
    // those names.
    fs::path program() const { return bin_ / "nimbrel"; }
    fs::path probe() const { return bin_ / "language_probe"; }
    fs::path dump() const { return bin_ / "Crash.dmp"; }
    // This matches the XDG_STATE_HOME that Environment sets (root_/state), whichever `bin` the
    // installation uses.
    fs::path log() const { return root_.path() / "state" / "nimbrel" / "Nimbrel.log"; }

    // The environment of a run: the display, and a home, state directory and registry store of
    // the test's own (no store: an ordinary machine without an installer record); the website out
    // of reach, should anything ask it.
    std::map<std::string, std::string> Environment(const Desktop& desktop) const {
        // Both hosts point at a closed loopback host, so any request the program makes fails
        // rather than leaving the machine. NIMBREL_REGISTRY names a path that is never created.
        return {{"DISPLAY", desktop.display()},
                {"NIMBREL_SITE_HOST", testsupport::kClosedLoopbackHost},
                {"NIMBREL_TAG_HOST", testsupport::kClosedLoopbackHost},
                {"HOME", root_.path().string()},
                {"XDG_STATE_HOME", (root_.path() / "state").string()},
                {"NIMBREL_REGISTRY", (root_.path() / "no-registry").string()}};
    }

  private:
    // Three languages. The language tests expect the probe's "locale" field to be the Code listed
    // here for the chosen Locale, for example 1031 for de_DE.
    static constexpr char kLanguages[] =
        "LanguageCount=3\n[Language0]\nCode=1033\nLocale=en_US\nName=English\n"
        "[Language1]\nCode=1031\nLocale=de_DE\nName=Deutsch\n"
        "[Language2]\nCode=1041\nLocale=ja_JP\nName=日本語\n";
    testsupport::TempDir root_;
    fs::path bin_;
};

// Looks for the first "name=" anywhere in the output, not only at the start of a line, and returns
// the text up to the next newline. With "locale=1031\nbefore=Herunterladen\n", "locale" gives at=0
// and start=7, so the result is "1031". With no newline after the value, find returns npos and
// substr runs to the end of the output. "(missing)" makes a failed EXPECT show a readable value.
std::string Field(const std::string& output, const std::string& name) {
    const auto at = output.find(name + "=");
    if (at == std::string::npos) return "(missing)";
    const auto start = at + name.size() + 1;
    return output.substr(start, output.find('\n', start) - start);
}

// ---- Language --------------------------------------------------------------------------------

struct EnvironmentCase {
    const char* name;
    std::map<std::string, std::string> variables;  // an empty value counts as unset
};

// Each case runs in turn, and the settings file's language must win over all of them. The Japanese
// test picks entries 0 and 3 by index, so reordering this list changes what it covers.
const EnvironmentCase kMisleadingEnvironments[] = {
    {"LANG=C", {{"LANG", "C"}}},
    {"an ungenerated en_US.UTF-8", {{"LANG", "en_US.UTF-8"}}},
    {"LC_ALL=POSIX", {{"LC_ALL", "POSIX"}, {"LANG", "en_US.UTF-8"}}},
    {"LANGUAGE set to French", {{"LANGUAGE", "fr_FR:fr"}, {"LANG", "C.UTF-8"}}},
    {"LANGUAGE set to French under LANG=C", {{"LANGUAGE", "fr_FR"}, {"LANG", "C"}}},
    {"LC_MESSAGES=ru_RU.UTF-8, ungenerated", {{"LC_MESSAGES", "ru_RU.UTF-8"}}},
    {"an empty locale environment", {}},
};

// All four variables are present, empty unless the case sets them. For example, "LANG=C" gives
// LANG=C and leaves LC_ALL, LC_MESSAGES and LANGUAGE empty.
std::map<std::string, std::string> LocaleEnvironment(const EnvironmentCase& c) {
    std::map<std::string, std::string> env = {
        {"LANG", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}};
    for (const auto& [key, value] : c.variables) env[key] = value;
    return env;
}

class LanguageTest : public testing::Test {
  protected:
    // No window manager here; the desktop only has to exist for the probe to open.
    Desktop desktop_{false};

    std::string Probe(const std::string& settings, const EnvironmentCase& c) {
        Installation installed(settings);
        auto env = installed.Environment(desktop_);
        // std::map::merge leaves a key that is already in `env` unchanged. Environment sets none
        // of these four variables, so all of them come from the case; a locale variable added to
        // Environment would override the case.
        env.merge(LocaleEnvironment(c));
        // A non-zero status is recorded as a failure, but the output is still returned so the
        // field checks report what the probe printed.
        const auto run = testsupport::Run({installed.probe().string()}, env, std::chrono::seconds(60));
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }
};

TEST_F(LanguageTest, GermanFromTheSettingsFileUnderEveryEnvironment) {
    ASSERT_TRUE(desktop_.ready());
    for (const auto& c : kMisleadingEnvironments) {
        SCOPED_TRACE(c.name);
        const std::string out = Probe("CurrentLanguage=de_DE\n", c);
        EXPECT_EQ(Field(out, "locale"), "1031");
        EXPECT_EQ(Field(out, "before"), "Herunterladen") << "before the toolkit's initialisation";
        EXPECT_EQ(Field(out, "after"), "Herunterladen") << "after the toolkit reset the locale";
        EXPECT_EQ(Field(out, "toolkit"), "&Abbrechen") << "the toolkit's texts through the translator";
    }
}

TEST_F(LanguageTest, JapaneseGetsAFontThatDrawsIt) {
    ASSERT_TRUE(desktop_.ready());
    // LANG=C and LANGUAGE set to French under LANG=C.UTF-8.
    for (const auto& c : {kMisleadingEnvironments[0], kMisleadingEnvironments[3]}) {
        SCOPED_TRACE(c.name);
        const std::string out = Probe("CurrentLanguage=ja_JP\n", c);
        EXPECT_EQ(Field(out, "after"), "ダウンロード");
        EXPECT_EQ(Field(out, "toolkit"), "キャンセル(&C)");
        // The font's name is printed only to explain a failure; "1" is the probe's report that the
        // chosen font draws the character.
        EXPECT_EQ(Field(out, "ideograph"), "1") << Field(out, "font");
        EXPECT_EQ(Field(out, "cyrillic"), "1") << Field(out, "font");
    }
}

TEST_F(LanguageTest, EnglishWithoutChoiceOrInstallerRecord) {
    ASSERT_TRUE(desktop_.ready());
    // An empty CurrentLanguage together with the registry store that Environment leaves absent;
    // LANGUAGE=de_DE must not turn this into German.
    const std::string out =
        Probe("CurrentLanguage=\n", {"German user", {{"LANGUAGE", "de_DE"}, {"LANG", "C.UTF-8"}}});
    EXPECT_EQ(Field(out, "locale"), "1033");
    EXPECT_EQ(Field(out, "after"), "Download");
    EXPECT_EQ(Field(out, "toolkit"), "&Cancel");
}

// ---- Single instance and the running program --------------------------------------------------

class RunningProgram {
  public:
    RunningProgram(const Installation& installed, const Desktop& desktop)
        : process_({installed.program().string()}, installed.Environment(desktop)) {}
    ChildProcess& process() { return process_; }

  private:
    ChildProcess process_;
};

class SingleInstanceTest : public testing::TestWithParam<bool> {
  protected:
    bool managed() const { return GetParam(); }
    // The test parameter decides whether the desktop has a window manager. Both copies of the
    // program share installed_, and with it the same files, home and state directory.
    Desktop desktop_{GetParam()};
    Installation installed_{"CurrentLanguage=de_DE\n"};

    // The one visible main window, once it shows.
    std::string WaitForWindow() {
        std::vector<std::string> windows;
        // Each poll stores the latest list. On timeout that list may hold none or several windows,
        // and then the empty string is returned.
        Desktop::WaitFor([&] { return (windows = desktop_.VisibleWindows(kTitle)).size() == 1; });
        return windows.size() == 1 ? windows.front() : std::string();
    }
    int RunSecondCopy() {
        ChildProcess second({installed_.program().string()}, installed_.Environment(desktop_));
        // The second copy is expected to finish on its own; Wait returns its exit status.
        return second.Wait(std::chrono::seconds(60));
    }
    bool IsViewable(const std::string& window) const {
        // xwininfo prints "IsViewable" as the map state of a mapped window on a viewable screen.
        return desktop_.Query({"xwininfo", "-id", window}).find("IsViewable") != std::string::npos;
    }
    // The window that has the focus (without a window manager) or is active (with one), as xdotool
    // prints window ids.
    std::string Focused() const {
        // The trailing newline is stripped so the id compares equal to the ids from
        // VisibleWindows.
        std::string id = desktop_.Query({"xdotool", managed() ? "getactivewindow" : "getwindowfocus"});
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
        return id;
    }
};

TEST_P(SingleInstanceTest, SecondCopyRaisesTheFirstAndExitsWithZero) {
    ASSERT_TRUE(desktop_.ready());
    RunningProgram first(installed_, desktop_);
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty());

    // Hidden: minimised by the window manager, or unmapped where there is none.
    desktop_.Query({"xdotool", managed() ? "windowminimize" : "windowunmap", "--sync", window});
    ASSERT_TRUE(Desktop::WaitFor([&] { return !IsViewable(window); }));

    EXPECT_EQ(RunSecondCopy(), 0);
    EXPECT_TRUE(Desktop::WaitFor([&] { return IsViewable(window); })) << "the first copy's window is back";
    // Focused() is called again in the message only to show the value on failure.
    EXPECT_TRUE(Desktop::WaitFor([&] { return Focused() == window; })) << Focused() << " vs " << window;
    EXPECT_EQ(desktop_.VisibleWindows(kTitle).size(), 1u) << "the second copy opened no window";
    // Wait with a zero timeout returns -1 while the process is still running.
    EXPECT_EQ(first.process().Wait(std::chrono::milliseconds(0)), -1) << "the first copy runs on";
}

TEST_P(SingleInstanceTest, KilledCopyLeavesNoStaleLock) {
    ASSERT_TRUE(desktop_.ready());
    {
        RunningProgram first(installed_, desktop_);
        ASSERT_FALSE(WaitForWindow().empty());
        // SIGKILL gives the program no chance to release anything it holds, which is the stale
        // lock this test looks for.
        first.process().Signal(SIGKILL);
        // A signal death is reported as 128 plus the signal, so SIGKILL (9) gives 137.
        EXPECT_EQ(first.process().Wait(), 128 + SIGKILL);
    }
    // The old window must be gone before the next copy starts, so the next copy cannot find it.
    ASSERT_TRUE(Desktop::WaitFor([&] { return desktop_.VisibleWindows(kTitle).empty(); }));
    RunningProgram next(installed_, desktop_);
    // If the killed copy's lock were still honoured, this copy would act as a second copy and open
    // no window.
    EXPECT_FALSE(WaitForWindow().empty()) << "a new copy starts as the first one";
}

// One copy per desktop, not per user: the same user's copy on another display is no second copy
// of this one, and neither window is touched by the other. The other display is named by the
// environment, or by the toolkit's "-display" argument over an environment that names the first.
TEST(SingleInstancePerDesktopTest, ACopyOnAnotherDisplayRunsAlongside) {
    // Each pass builds fresh desktops and a fresh installation, so the two passes share nothing.
    for (const bool byArgument : {false, true}) {
        SCOPED_TRACE(byArgument ? "-display argument" : "DISPLAY");
        const Desktop one(false), other(false);
        ASSERT_TRUE(one.ready() && other.ready());
        ASSERT_NE(one.display(), other.display());
        const Installation installed("CurrentLanguage=de_DE\n");
        RunningProgram first(installed, one);
        ASSERT_TRUE(Desktop::WaitFor([&] { return one.VisibleWindows(kTitle).size() == 1; }));

        std::vector<std::string> argv = {installed.program().string()};
        if (byArgument) argv.insert(argv.end(), {"-display", other.display()});
        // With the argument, DISPLAY still names `one`, so the second copy must follow "-display"
        // for both its window and its single-instance check.
        ChildProcess second(argv, installed.Environment(byArgument ? one : other));
        EXPECT_TRUE(Desktop::WaitFor([&] { return other.VisibleWindows(kTitle).size() == 1; }))
            << "the other display has a window of its own";
        EXPECT_EQ(second.Wait(std::chrono::milliseconds(0)), -1) << "the second copy runs on";
        EXPECT_EQ(first.process().Wait(std::chrono::milliseconds(0)), -1) << "the first copy runs on";
        // The first display still has exactly its own window: the second copy did not raise or add
        // to it.
        EXPECT_EQ(one.VisibleWindows(kTitle).size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktop, SingleInstanceTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "WithWindowManager" : "WithoutWindowManager";
                         });

class ProgramTest : public testing::Test {
  protected:
    // wmctrl -c asks the window manager to close the window, so these tests need a desktop with
    // one.
    Desktop desktop_{true};
};

TEST_F(ProgramTest, SignalledCrashLeavesADumpThatLldbReads) {
    if (NIMBREL_SANITIZED)
        GTEST_SKIP() << "a sanitizer owns the fatal signals and its checks trip over the dump's stack copy; "
                        "tests/crash runs the plain handler in every build";
    ASSERT_TRUE(desktop_.ready());
    Installation installed("CurrentLanguage=ja_JP\n");
    RunningProgram program(installed, desktop_);
    ASSERT_TRUE(Desktop::WaitFor([&] { return !desktop_.VisibleWindows(kTitle).empty(); }));
    program.process().Signal(SIGSEGV);
    // 128 plus SIGSEGV (11) gives 139, the status of a process that ended through the signal
    // rather than through exit.
    EXPECT_EQ(program.process().Wait(), 128 + SIGSEGV) << "ends by the signal";
    // The dump is written beside the program, in bin/.
    ASSERT_TRUE(fs::exists(installed.dump()));

    // lldb loads the dump with the copied program, prints the backtrace and quits. An empty
    // environment map is passed, and the timeout is 120 seconds.
    const auto lldb = testsupport::Run({"lldb", "--batch", "--no-lldbinit", "-c", installed.dump().string(),
                                        installed.program().string(), "-o", "bt"},
                                       {}, std::chrono::seconds(120));
    EXPECT_NE(lldb.out.find("stop reason = signal SIGSEGV"), std::string::npos) << lldb.out;
    EXPECT_NE(lldb.out.find("nimbrel`main"), std::string::npos) << lldb.out;
    EXPECT_NE(lldb.out.find("FXApp::run"), std::string::npos) << "the event loop" << lldb.out;
}

TEST_F(ProgramTest, ClosedWindowEndsTheRunWithZero) {
    ASSERT_TRUE(desktop_.ready());
    Installation installed("");
    RunningProgram program(installed, desktop_);
    ASSERT_TRUE(Desktop::WaitFor([&] { return !desktop_.VisibleWindows(kTitle).empty(); }));
    // The window is closed by title, the way a user would close it, rather than by signal.
    desktop_.Query({"wmctrl", "-c", kTitle});
    EXPECT_EQ(program.process().Wait(), 0);
    const std::string log = testsupport::ReadFile(installed.log());
    // In the C++ literal the backslash is escaped, so the log line holds ".\main main" with a
    // single backslash.
    EXPECT_NE(log.find(".\\main main"), std::string::npos) << log;
    EXPECT_NE(log.find("Start..."), std::string::npos) << log;
    EXPECT_NE(log.find("End..."), std::string::npos) << log;
}

TEST_F(ProgramTest, RunsWithoutTheLoggingLibrary) {
    ASSERT_TRUE(desktop_.ready());
    // Empty settings, the default bin/, and no logging library in the copy.
    Installation installed("", {}, false);
    RunningProgram program(installed, desktop_);
    ASSERT_TRUE(Desktop::WaitFor([&] { return !desktop_.VisibleWindows(kTitle).empty(); }));
    desktop_.Query({"wmctrl", "-c", kTitle});
    EXPECT_EQ(program.process().Wait(), 0);
    // log() names the same path as in the other tests, so its absence means nothing wrote a log.
    EXPECT_FALSE(fs::exists(installed.log())) << "no trace without the library";
}

// A catalogue directory whose UTF-8 path does not fit 260 bytes, while the executable's directory
// still fits 260 characters: the run ends quietly before any window.
TEST_F(ProgramTest, CatalogueDirectoryTooLongEndsTheRunQuietly) {
    ASSERT_TRUE(desktop_.ready());
    testsupport::TempDir deep;
    std::string component;  // 20 characters, 60 bytes in UTF-8
    // "日" is one UTF-16 unit and three bytes in UTF-8.
    for (int i = 0; i < 20; ++i) component += "日";
    fs::path parent = deep.path();
    // Each component adds 1 + 60 bytes but only 21 UTF-16 units. Under a 20-byte ASCII temporary
    // directory, `parent` is 264 bytes and 104 units long.
    for (int i = 0; i < 4; ++i) parent /= component;
    // The + 4 is "/bin" (or "/res", which is as long). The directory must stay under 260 UTF-16
    // units while exceeding 259 bytes; in the example that is 108 units against 268 bytes.
    ASSERT_LT(parent.u16string().size() + 4, 260u);
    ASSERT_GT(parent.string().size() + 4, 259u);
    Installation installed("", parent / "bin");
    RunningProgram program(installed, desktop_);
    // The run must end by itself with status 0, and no window is found afterwards.
    EXPECT_EQ(program.process().Wait(), 0);
    EXPECT_TRUE(desktop_.VisibleWindows(kTitle).empty());
}

}  // namespace
}  // namespace shelltest
