// The registry queries against Windows' own registry. The fixture "registry_values_written" has
// Wine's reg.exe write HKLM\SOFTWARE\NimbrelTest (64-bit view): Name = "abc" (REG_SZ) and
// Count = 42 (REG_DWORD).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/GetOSType.h"
#include "core/RegMisc.h"
#include "include/WinVersion.h"
#include "platform/RegistryStore.h"
#include "platform/SystemError.h"

namespace {

// Paths are read under HKEY_LOCAL_MACHINE, and the sizes passed to the queries are in bytes.
constexpr char16_t kKey[] = u"SOFTWARE\\NimbrelTest";

// The key and value names and the expected results match the file-based store test, so both back
// ends are held to the same behaviour.
TEST(RegistryWin32, QueryReportsMissingKeyValueAndShortBuffer) {
    uint32_t type = 0, size = 0;
    EXPECT_EQ(MessageIndexOf(QueryRegistryValue(u"SOFTWARE\\NimbrelMissing", u"Name", &type, nullptr, &size)),
              kMsgSystemApi);
    EXPECT_EQ(MessageIndexOf(QueryRegistryValue(kKey, u"Other", &type, nullptr, &size)), kMsgNotFound);

    char16_t text[8] = {};
    size = sizeof text;
    // Beside the message index, the system error field carries the Win32 code:
    // ERROR_FILE_NOT_FOUND here, and ERROR_MORE_DATA below for a short buffer.
    const nRet missing = QueryRegistryValue(kKey, u"Other", &type, text, &size);
    EXPECT_EQ(MessageIndexOf(missing), kMsgNotFound);
    EXPECT_EQ(SystemErrorOf(missing), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));

    ASSERT_EQ(QueryRegistryValue(u"software\\nimbreltest", u"NAME", &type, nullptr, &size), 0u)
        << "names compare without regard to case";
    EXPECT_EQ(size, 8u) << "three units and the terminator";
    size = 6;
    const nRet shortBuffer = QueryRegistryValue(kKey, u"Name", &type, text, &size);
    EXPECT_EQ(MessageIndexOf(shortBuffer), kMsgSystemApi);
    EXPECT_EQ(SystemErrorOf(shortBuffer), static_cast<uint32_t>(ERROR_MORE_DATA));
    size = sizeof text;
    ASSERT_EQ(QueryRegistryValue(kKey, u"Name", &type, text, &size), 0u);
    EXPECT_EQ(type, platform::kRegistryString);
    EXPECT_EQ(std::u16string(text), u"abc");

    uint32_t count = 0;
    size = sizeof count;
    ASSERT_EQ(QueryRegistryValue(kKey, u"Count", &type, &count, &size), 0u);
    EXPECT_EQ(type, platform::kRegistryDword);
    EXPECT_EQ(count, 42u);
}

TEST(RegistryWin32, KeysOpenInTheSixtyFourBitView) {
    // What a 32-bit program would see under WOW6432Node is not what this one reads.
    EXPECT_TRUE(platform::RegistryKey::Open(kKey).has_value());
    // Clearing the last error first means only the failed Open can have set it to kErrorNotFound.
    SetLastError(0);
    EXPECT_FALSE(platform::RegistryKey::Open(u"SOFTWARE\\NimbrelTest\\Missing").has_value());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(platform::kErrorNotFound));
}

TEST(RegistryWin32, StringsStoredWithoutTerminatorComeBackWithOne) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\NimbrelTest", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Only HKEY_LOCAL_MACHINE is read: the user's hive is a different place.
    EXPECT_FALSE(platform::RegistryKey::Open(u"Software\\NimbrelTest\\Unterminated").has_value());

    // KEY_WOW64_64KEY writes the value in the 64-bit view, which is where Open looks, whatever the
    // bitness of this test program.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\NimbrelTest\\Unterminated", 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Two units with no terminator, so the stored data is 4 bytes.
    const wchar_t units[] = {L'x', L'y'};
    ASSERT_EQ(RegSetValueExW(key, L"Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>(units), sizeof units),
              ERROR_SUCCESS);
    RegCloseKey(key);

    const auto opened = platform::RegistryKey::Open(u"SOFTWARE\\NimbrelTest\\Unterminated");
    ASSERT_TRUE(opened);
    uint32_t type = 0, size = 0;
    // The size query reports 6 bytes: room for the two units plus a terminator the stored data
    // lacks. Reading into the #-filled three-unit buffer then supplies that terminator.
    ASSERT_EQ(opened->QueryValue(u"Raw", &type, nullptr, &size), 0);
    EXPECT_EQ(size, 6u);
    char16_t text[3] = {u'#', u'#', u'#'};
    ASSERT_EQ(opened->QueryValue(u"Raw", &type, text, &size), 0);
    EXPECT_EQ(std::u16string(text, 3), std::u16string(u"xy\0", 3));
}

TEST(RegistryWin32, NtVersionAndSystemDirectoryComeFromTheSystem) {
    uint32_t major = 0, minor = 99;
    ASSERT_EQ(GetNtVersion(major, minor), 0u);
    // What the system itself reports (the registry may not say older than the kernel does).
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    using Query = LONG(WINAPI*)(OSVERSIONINFOW*);
    // RtlGetVersion reports the running kernel's version without the compatibility adjustments
    // GetVersionEx applies to programs lacking a manifest. The detour through a plain function
    // pointer type makes the conversion from GetProcAddress's result explicit.
    const auto rtlGetVersion = reinterpret_cast<Query>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    ASSERT_NE(rtlGetVersion, nullptr);
    ASSERT_EQ(rtlGetVersion(&info), 0);
    EXPECT_EQ(major, info.dwMajorVersion);
    EXPECT_EQ(minor, info.dwMinorVersion);

    // The directory comes back as a range of units, copied element by element into a std::wstring
    // so it can be compared with GetSystemDirectoryW's result.
    const auto directory = platform::SystemDirectory();
    ASSERT_TRUE(directory);
    wchar_t want[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryW(want, MAX_PATH), 0u);
    EXPECT_EQ(std::wstring(directory->begin(), directory->end()), want);
}

}  // namespace
