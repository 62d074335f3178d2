// The Windows side of the platform layer, where it differs from the POSIX one: each function is
// the system's own call, checked against what Windows (here Wine) says by another way.
#include <windows.h>  // before the other Windows headers, which need it

#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include "platform/ComponentModel.h"
#include "platform/DesktopSession.h"
#include "platform/DynamicLibrary.h"
#include "platform/ExecutablePath.h"
#include "platform/FileLimits.h"
#include "platform/InterfaceLanguage.h"
#include "platform/LocaleName.h"
#include "platform/PathLimits.h"
#include "platform/SystemError.h"
#include "platform/TextConversion.h"
#include "platform/UserConfigDirectory.h"
#include "platform/UserDirectories.h"
#include "tests/unit/TestSystem.h"

namespace {

// A failed conversion becomes "", so it can never equal a real directory.
std::string Utf8(const std::filesystem::path& path) {
    return platform::WideToUtf8(path.wstring()).value_or("");
}

// The path must start with a drive letter and end in the test program's file name after a
// backslash. Its directory is then compared with the one testsystem gets on its own.
TEST(ExecutablePathWin32, IsTheModuleFileWithBackslashes) {
    const auto path = platform::ExecutablePath();
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->ends_with("\\foundation_tests.exe")) << *path;
    EXPECT_TRUE(std::regex_match(*path, std::regex(R"([A-Za-z]:\\.*)"))) << "a drive path: " << *path;
    EXPECT_EQ(platform::ExecutableDirectory(), Utf8(testsystem::ExecutableDirectory()));
    EXPECT_EQ(platform::kPathSeparator, '\\');
}

TEST(UserConfigDirectoryWin32, IsTheRoamingApplicationDataFolder) {
    // The check compares against the APPDATA variable, a second source for the same folder.
    const char* appData = std::getenv("APPDATA");
    ASSERT_NE(appData, nullptr) << "Windows names the folder in the environment too";
    EXPECT_EQ(platform::UserConfigDirectory(), std::string(appData));
}

TEST(LocaleNameWin32, IsTheUsersDefaultLocaleInBcp47Form) {
    const auto name = platform::UserLocaleName();
    ASSERT_TRUE(name);
    // The pattern takes a language of two or three lower-case letters, then an optional
    // four-letter script, then an optional region of two capitals or three digits, as in "en-US",
    // "zh-Hans-CN" or "es-419".
    EXPECT_TRUE(std::regex_match(*name, std::regex(R"([a-z]{2,3}(-[A-Z][a-z]{3})?(-[A-Z]{2}|-\d{3})?)")))
        << *name;
    // The system knows its own name back.
    const auto wide = platform::Utf8ToWide(*name);
    ASSERT_TRUE(wide);
    // LocaleNameToLCID returns 0 for a name Windows does not know, so a non-zero id shows the name
    // converts back.
    EXPECT_NE(LocaleNameToLCID(wide->c_str(), 0), 0u) << *name;
}

TEST(DynamicLibraryWin32, LoadsFindsAndReportsWhatIsMissing) {
    // Only the ".dll" suffix is added to the base name.
    EXPECT_EQ(platform::LibraryFileName("Log"), "Log.dll");

    auto kernel = platform::DynamicLibrary::Load("kernel32.dll");
    ASSERT_TRUE(kernel);
    using ProcessIdFunction = DWORD(WINAPI*)();
    // The symbol is cast through a plain function-pointer type to the real signature, then called
    // and compared with the direct call.
    const auto processId = reinterpret_cast<ProcessIdFunction>(
        reinterpret_cast<void (*)()>(kernel->Symbol("GetCurrentProcessId")));
    ASSERT_NE(processId, nullptr);
    EXPECT_EQ(processId(), GetCurrentProcessId());

    // The last error is cleared first, so the check sees what the failing lookup set and not an
    // earlier value.
    SetLastError(0);
    EXPECT_EQ(kernel->Symbol("NoSuchFunctionAnywhere"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

    SetLastError(0);
    // Loading a missing library yields an empty result and leaves ERROR_MOD_NOT_FOUND, cleared
    // beforehand for the same reason.
    EXPECT_FALSE(platform::DynamicLibrary::Load("NimbrelNoSuchLibrary.dll"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// Only ERROR_FILE_TOO_LARGE counts as too large. A full disk does not count, and 27 is read as a
// Win32 code, not as the C library's EFBIG.
TEST(FileLimitsWin32, OnlyTheFileSystemLimitsAFile) {
    EXPECT_EQ(platform::LargestFileAllowed(), static_cast<uint64_t>(INT64_MAX));
    struct Case {
        DWORD error;
        bool tooLarge;
    };
    constexpr Case kCases[] = {
        {ERROR_FILE_TOO_LARGE, true},
        {ERROR_DISK_FULL, false},
        {ERROR_HANDLE_DISK_FULL, false},
        {27 /* EFBIG's number */, false},
        {0, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(platform::IsFileTooLarge(c.error), c.tooLarge);
    }
}

TEST(SystemErrorWin32, IsTheThreadsLastErrorAndTheNamesAreWin32s) {
    platform::SetLastSystemError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SetLastError(ERROR_SHARING_VIOLATION);
    EXPECT_EQ(platform::LastSystemError(), static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
    // Setting errno to 22 leaves LastSystemError unchanged, since it follows GetLastError.
    errno = 22;
    EXPECT_EQ(platform::LastSystemError(), static_cast<uint32_t>(ERROR_SHARING_VIOLATION))
        << "the C library's errno is not the last system error";

    struct Case {
        uint32_t named;
        DWORD win32;
    };
    const Case kCases[] = {
        {platform::kErrorNotFound, ERROR_FILE_NOT_FOUND},
        {platform::kErrorAlreadyExists, ERROR_ALREADY_EXISTS},
        {platform::kErrorMoreData, ERROR_MORE_DATA},
        {platform::kErrorInvalidParameter, ERROR_INVALID_PARAMETER},
        {platform::kErrorInvalidText, ERROR_NO_UNICODE_TRANSLATION},
        {platform::kErrorNameTooLong, ERROR_FILENAME_EXCED_RANGE},
    };
    // Each named constant must be the very Win32 code.
    for (const auto& c : kCases) EXPECT_EQ(c.named, c.win32);

    // Each thread has its own.
    platform::SetLastSystemError(ERROR_ACCESS_DENIED);
    // other starts at 1, so a 0 shows the new thread read its own empty error. The ERROR_NOT_READY
    // the thread sets must not replace this thread's ERROR_ACCESS_DENIED.
    uint32_t other = 1;
    std::thread([&] {
        other = platform::LastSystemError();
        platform::SetLastSystemError(ERROR_NOT_READY);
    }).join();
    EXPECT_EQ(other, 0u) << "a new thread starts without one";
    EXPECT_NE(platform::LastSystemError(), static_cast<uint32_t>(ERROR_NOT_READY));
}

// COM's process set-up, on a thread of its own: the security can be set once per process.
TEST(ComponentModelWin32, InitialisesTheMultithreadedApartmentAndItsSecurity) {
    // The calls run on a fresh thread, so the test program's own threads keep their COM state. The
    // -1 values show any result that was never written. The apartment type is read back from COM
    // itself and must be the multithreaded one, and the thread uninitialises before it ends.
    int32_t first = -1, security = -1, apartment = 0;
    std::thread([&] {
        first = platform::InitializeComponentModel();
        security = platform::InitializeComponentSecurity();
        APTTYPE type{};
        APTTYPEQUALIFIER qualifier{};
        apartment = SUCCEEDED(CoGetApartmentType(&type, &qualifier)) ? static_cast<int32_t>(type) : -1;
        platform::UninitializeComponentModel();
    }).join();
    EXPECT_EQ(first, S_OK);
    EXPECT_EQ(security, S_OK);
    EXPECT_EQ(apartment, APTTYPE_MTA);
}

// An absent variable reads as "(unset)", which no catalogue name can match.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "(unset)";
}

// LC_ALL and LANG are set first so that each case can check SetThreadLocale removes them, leaving
// LC_MESSAGES and LANGUAGE to name the catalogue.
TEST(InterfaceLanguageWin32, SetsTheThreadLocaleAndTheEnvironmentLibintlReads) {
    testsystem::SetVariable("LC_ALL", "fr_FR");
    testsystem::SetVariable("LANG", "fr_FR");
    struct Case {
        uint32_t given;
        uint32_t threadLocale;
        const char* catalogue;
    };
    // Only the low 16 bits count, so 0xABCD0411 gives 0x0411, which is 1041 and ja_JP. A language
    // with no catalogue, such as 1053, or 0x12345678, whose low half 0x5678 has none, falls back
    // to 1033 and en_US.
    constexpr Case kCases[] = {
        {1031, 1031, "de_DE"},       {0xABCD0411, 1041, "ja_JP"}, {1034, 1034, "es_ES"},
        {0x12345678, 1033, "en_US"}, {1053, 1033, "en_US"},  // no Swedish catalogue: English
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.given);
        platform::SetThreadLocale(c.given);
        EXPECT_EQ(platform::GetThreadLocale(), c.threadLocale);
        // Windows' own thread locale, masked to its low 16 bits, must agree.
        EXPECT_EQ(::GetThreadLocale() & 0xFFFF, c.threadLocale) << "Windows itself has it";
        EXPECT_EQ(Variable("LC_MESSAGES"), c.catalogue);
        EXPECT_EQ(Variable("LANGUAGE"), c.catalogue);
        EXPECT_EQ(Variable("LC_ALL"), "(unset)");
        EXPECT_EQ(Variable("LANG"), "(unset)");
    }
    // Something else changes the locale and the environment; the last choice comes back.
    platform::SetThreadLocale(1041);
    ::SetThreadLocale(1033);
    testsystem::SetVariable("LANGUAGE", "fr_FR");
    // ReapplyThreadLocale restores 1041 and ja_JP after both the Windows locale and LANGUAGE were
    // changed behind the platform layer's back, so the layer keeps the last choice itself.
    platform::ReapplyThreadLocale();
    EXPECT_EQ(platform::GetThreadLocale(), 1041u);
    EXPECT_EQ(Variable("LANGUAGE"), "ja_JP");
}

TEST(UserDirectoriesWin32, DownloadsGoToTheKnownFolder) {
    // Windows keeps the folder in the user's shell folders, where the user may move it.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER,
                            L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", 0,
                            KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    wchar_t stored[MAX_PATH] = {};
    // RegQueryValueExW counts in bytes, so the size is the array's byte size, not MAX_PATH.
    DWORD size = sizeof stored;
    const LSTATUS status = RegQueryValueExW(key, L"{374DE290-123F-4565-9164-39C4925E467B}", nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(stored), &size);
    // The key is closed before the status is asserted, so a failing ASSERT, which returns at once,
    // does not leave it open.
    RegCloseKey(key);
    ASSERT_EQ(status, ERROR_SUCCESS) << "the downloads folder's entry";
    wchar_t expanded[MAX_PATH] = {};
    // The stored value may contain environment references, and expanding them gives the folder
    // that the platform call must report.
    ASSERT_GT(ExpandEnvironmentStringsW(stored, expanded, MAX_PATH), 0u);
    EXPECT_EQ(platform::UserDownloadDirectory(), platform::WideToUtf8(expanded));
}

TEST(PathLimitsWin32, MaxPathUnlessLongPathsAreEnabled) {
    using LongPathsQuery = BOOLEAN(NTAPI*)();
    // The query is looked up at run time, and where ntdll lacks it, long paths count as disabled.
    const auto enabled = reinterpret_cast<LongPathsQuery>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlAreLongPathsEnabled")));
    const bool longPaths = enabled != nullptr && enabled();
    EXPECT_EQ(platform::LongestPathUnits(), longPaths ? 32767u : size_t{MAX_PATH});
}

TEST(DesktopSessionWin32, TheDisplayIsTheThreadsWindowStationAndDesktop) {
    char program[] = "nimbrel.exe";
    char option[] = "-display";
    char value[] = "other:1";
    // The arguments name another display, but the result must ignore them and give the thread's
    // window station and desktop.
    char* const args[] = {program, option, value};
    const std::string display = platform::WindowDisplay(args);
    EXPECT_EQ(display, "WinSta0\\Default") << "a Windows program has no display argument";
    EXPECT_EQ(platform::DesktopSessionName(display), display);
    // An empty display gives an empty session name.
    EXPECT_EQ(platform::DesktopSessionName(""), "");
}

}  // namespace
