// The registry queries against the plain-text stand-in store of POSIX systems.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/GetOSType.h"
#include "core/RegMisc.h"
#include "include/WinVersion.h"
#include "platform/RegistryStore.h"
#include "platform/SystemError.h"
#include "tests/unit/TestSystem.h"

namespace {

// Each test gets a registry store of its own.
class RegistryTest : public testing::Test {
  protected:
    // Pointing NIMBREL_REGISTRY at a per-process temporary path makes the queries below read a
    // plain text file. The file has [key] headers and name=value lines, and a dword: prefix marks
    // a number.
    void SetUp() override {
        store_ = std::filesystem::temp_directory_path() /
                 ("nimbrel-registry-" + std::to_string(testsystem::ProcessId()));
        testsystem::SetVariable("NIMBREL_REGISTRY", store_.string());
    }
    void TearDown() override {
        std::filesystem::remove(store_);
        testsystem::UnsetVariable("NIMBREL_REGISTRY");
    }
    void WriteStore(const std::string& text) { std::ofstream(store_) << text; }
    std::filesystem::path store_;
};

TEST_F(RegistryTest, OsTypeFollowsVersionAndInstallationType) {
    constexpr char kKey[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n";
    struct Case {
        const char* name;
        std::string store;  // empty: no store at all
        uint16_t index;
        uint32_t type;
    };
    // The cases trace the detection. A WindowsPE InstallationType, in any case and even with a
    // suffix, means PE. Version 6.0 without that value is PE only when SystemRoot is on drive X.
    // Version 5.1 without it is plain Windows, while 6.1 without it fails as not found.
    const Case kCases[] = {
        {"Windows 10 client",
         std::string(kKey) + "CurrentMajorVersionNumber=dword:10\nInstallationType=Client\n", kMsgSuccess,
         kOsWindows},
        {"Windows PE", std::string(kKey) + "CurrentMajorVersionNumber=dword:10\nInstallationType=WindowsPE\n",
         kMsgSuccess, kOsWindowsPE},
        {"PE in other case", std::string(kKey) + "CurrentVersion=6.3\ninstallationtype=windowspe-x\n",
         kMsgSuccess, kOsWindowsPE},
        {"Windows 7 server", std::string(kKey) + "CurrentVersion=6.1\nInstallationType=Server\n", kMsgSuccess,
         kOsWindows},
        {"Windows XP without the value", std::string(kKey) + "CurrentVersion=5.1\n", kMsgSuccess, kOsWindows},
        {"Vista from drive X", std::string(kKey) + "CurrentVersion=6.0\nSystemRoot=X:\\Windows\n",
         kMsgSuccess, kOsWindowsPE},
        {"Vista from drive C", std::string(kKey) + "CurrentVersion=6.0\n", kMsgSuccess, kOsWindows},
        {"value missing", std::string(kKey) + "CurrentVersion=6.1\n", kMsgNotFound, 0},
        {"no store: an ordinary Windows 10 client", "", kMsgSuccess, kOsWindows},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The file is removed before each case so nothing carries over. An empty store string
        // leaves it absent, which reads like an ordinary version 10 client.
        std::filesystem::remove(store_);
        if (!c.store.empty()) WriteStore(c.store);
        uint32_t type = 0;
        const nRet r = GetOSType(type);
        EXPECT_EQ(MessageIndexOf(r), c.index);
        // The type is compared only on success; a failing case leaves it unspecified.
        if (c.index == kMsgSuccess) {
            EXPECT_EQ(type, c.type);
        }
    }
}

TEST_F(RegistryTest, NtVersionDefaultsToTen) {
    // minor starts at 9 so the check proves it is overwritten; with no store file the version
    // reads as 10.0.
    uint32_t major = 0, minor = 9;
    ASSERT_EQ(GetNtVersion(major, minor), 0u);
    EXPECT_EQ(major, 10u);
    EXPECT_EQ(minor, 0u);
}

TEST_F(RegistryTest, QueryReportsMissingKeyValueAndShortBuffer) {
    WriteStore("[SOFTWARE\\Nimbrel]\nName=abc\nCount=dword:0x2A\n");
    uint32_t type = 0, size = 0;
    // A missing key fails as a system API error, while a missing value in an existing key is
    // reported as not found.
    EXPECT_EQ(MessageIndexOf(QueryRegistryValue(u"SOFTWARE\\Missing", u"Name", &type, nullptr, &size)),
              kMsgSystemApi);
    EXPECT_EQ(MessageIndexOf(QueryRegistryValue(u"SOFTWARE\\Nimbrel", u"Other", &type, nullptr, &size)),
              kMsgNotFound);

    char16_t text[8] = {};
    size = sizeof text;
    EXPECT_EQ(SystemErrorOf(QueryRegistryValue(u"SOFTWARE\\Nimbrel", u"Other", &type, text, &size)),
              platform::kErrorNotFound);

    // Key and value names match regardless of case. A null buffer asks only for the size in bytes,
    // here 3 UTF-16 units plus a terminator, times 2.
    ASSERT_EQ(QueryRegistryValue(u"software\\nimbrel", u"NAME", &type, nullptr, &size), 0u);
    EXPECT_EQ(size, 8u) << "three units and the terminator";
    // 6 bytes cannot hold the 8 needed, so the query fails instead of truncating.
    size = 6;
    EXPECT_EQ(MessageIndexOf(QueryRegistryValue(u"SOFTWARE\\Nimbrel", u"Name", &type, text, &size)),
              kMsgSystemApi);
    size = sizeof text;
    ASSERT_EQ(QueryRegistryValue(u"SOFTWARE\\Nimbrel", u"Name", &type, text, &size), 0u);
    EXPECT_EQ(type, platform::kRegistryString);
    EXPECT_EQ(std::u16string(text), u"abc");

    uint32_t count = 0;
    size = sizeof count;
    ASSERT_EQ(QueryRegistryValue(u"HKLM\\SOFTWARE\\Nimbrel", u"Count", &type, &count, &size), 0u);
    EXPECT_EQ(type, platform::kRegistryDword);
    EXPECT_EQ(count, 42u);
}

}  // namespace
