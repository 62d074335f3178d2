#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include "core/AppVersion.h"
#include "core/FilePublic.h"
#include "core/GetOSType.h"
#include "core/Guid.h"
#include "core/RegMisc.h"
#include "include/WinVersion.h"

namespace {

std::filesystem::path ExecutableDirectory() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text != u'\0'; ++text) out.push_back(static_cast<char>(*text));
    return out;
}

TEST(ModuleDirectory, IsTheExecutablesDirectoryWithoutTrailingSeparator) {
    char16_t buffer[kMaxPath] = {};
    ASSERT_EQ(GetModuleDirectory(buffer, kMaxPath), 0u);
    EXPECT_EQ(Narrow(buffer), ExecutableDirectory().string());

    const auto length = ExecutableDirectory().string().size();
    EXPECT_EQ(MessageIndexOf(GetModuleDirectory(buffer, static_cast<uint32_t>(length))), kMsgBufferTooSmall);
    EXPECT_EQ(GetModuleDirectory(buffer, static_cast<uint32_t>(length + 1)), 0u);
    EXPECT_EQ(MessageIndexOf(GetModuleDirectory(nullptr, kMaxPath)), kMsgInvalidParameter);
}

class AppVersionTest : public testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove(Settings()); }
    static std::filesystem::path Settings() { return ExecutableDirectory() / "Nimbrel.ini"; }
    static void WriteSettings(const std::string& text) { std::ofstream(Settings()) << text; }
};

// What cmake was told: the project's major, minor and patch and the kind of build.
constexpr int kConfigured[4] = {NIMBREL_CONFIGURED_VERSION};

TEST_F(AppVersionTest, ReadsTheVersionOrItsDefault) {
    struct Case {
        const char* settings;  // null: no settings file
        uint16_t index;
        int want[4];
    };
    const Case kCases[] = {
        {nullptr, kMsgSuccess, {kConfigured[0], kConfigured[1], kConfigured[2], kConfigured[3]}},
        {"[Settings]\nVersion=3.1.0.7\n", kMsgSuccess, {3, 1, 0, 7}},
        {"[Settings]\nVersion=2.5\n", kMsgInvalidString, {}},
        {"[Settings]\nVersion=\n", kMsgSystemApi, {}},
        {"[Other]\nVersion=9.9.9.9\n",
         kMsgSuccess,
         {kConfigured[0], kConfigured[1], kConfigured[2], kConfigured[3]}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.settings ? c.settings : "(no file)");
        std::filesystem::remove(Settings());
        if (c.settings) WriteSettings(c.settings);
        int v[4] = {-1, -1, -1, -1};
        const nRet r = GetAppVersion(v[0], v[1], v[2], v[3]);
        EXPECT_EQ(MessageIndexOf(r), c.index);
        if (c.index == kMsgSuccess) {
            EXPECT_EQ(v[0], c.want[0]);
            EXPECT_EQ(v[1], c.want[1]);
            EXPECT_EQ(v[2], c.want[2]);
            EXPECT_EQ(v[3], c.want[3]);
        }
    }
}

TEST(BuildVersion, IsTheConfiguredVersion) {
    char want[64];
    std::snprintf(want, sizeof want, "%d.%d.%d.%d", kConfigured[0], kConfigured[1], kConfigured[2],
                  kConfigured[3]);
    EXPECT_STREQ(ConfiguredAppVersion(), want);
}

// C's __DATE__ form of a moment, in UTC: "Apr 18 2024", "Apr  8 2024".
std::string DateMacroForm(std::time_t seconds) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[16];
    std::snprintf(text, sizeof text, "%s %2d %d", kMonths[utc.tm_mon], utc.tm_mday, utc.tm_year + 1900);
    return text;
}

TEST(BuildVersion, TheBuildDateIsTheConfiguredMomentWrittenAsDateMacroDoes) {
    // The moment cmake took: the last commit's time or SOURCE_DATE_EPOCH.
    const std::time_t configured = NIMBREL_CONFIGURED_BUILD_SECONDS;
    EXPECT_EQ(BuildDate(), DateMacroForm(configured));
    EXPECT_TRUE(std::regex_match(
        BuildDate(), std::regex(R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\d \d{4})")))
        << BuildDate();
    // The form itself, on days of one and two digits.
    EXPECT_EQ(DateMacroForm(1713398400), "Apr 18 2024");  // 2024-04-18 00:00 UTC
    EXPECT_EQ(DateMacroForm(1712620799), "Apr  8 2024");  // 2024-04-08 23:59:59 UTC
}

TEST(GuidTest, FormatNeedsThirtyNineUnitsAndHonoursTheCase) {
    const platform::Guid guid{0x0123ABCD, 0x45EF, 0x6789, {0xAB, 0xCD, 0x01, 0x23, 0x45, 0x67, 0x89, 0xEF}};
    char16_t buffer[64] = {};
    EXPECT_EQ(MessageIndexOf(FormatGuid(guid, buffer, 38, true)), kMsgInvalidParameter);
    EXPECT_EQ(MessageIndexOf(FormatGuid(guid, nullptr, 39, true)), kMsgInvalidParameter);
    ASSERT_EQ(FormatGuid(guid, buffer, 39, true), 0u);
    EXPECT_EQ(Narrow(buffer), "{0123ABCD-45EF-6789-ABCD-0123456789EF}");
    ASSERT_EQ(FormatGuid(guid, buffer, 39, false), 0u);
    EXPECT_EQ(Narrow(buffer), "{0123abcd-45ef-6789-abcd-0123456789ef}");
}

TEST(GuidTest, CreateGivesFreshVersionFourGuids) {
    platform::Guid a, b;
    char16_t text[39] = {};
    EXPECT_EQ(MessageIndexOf(CreateGuid(&a, text, 38)), kMsgInvalidParameter);
    ASSERT_EQ(CreateGuid(&a, text, 39), 0u);
    ASSERT_EQ(CreateGuid(&b), 0u);
    EXPECT_TRUE(std::regex_match(
        Narrow(text),
        std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})")))
        << Narrow(text);
    EXPECT_NE(a.data1, b.data1);
}

// Each test gets a registry store of its own.
class RegistryTest : public testing::Test {
  protected:
    void SetUp() override {
        store_ = std::filesystem::temp_directory_path() / ("nimbrel-registry-" + std::to_string(getpid()));
        setenv("NIMBREL_REGISTRY", store_.c_str(), 1);
    }
    void TearDown() override {
        std::filesystem::remove(store_);
        unsetenv("NIMBREL_REGISTRY");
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
        std::filesystem::remove(store_);
        if (!c.store.empty()) WriteStore(c.store);
        uint32_t type = 0;
        const nRet r = GetOSType(type);
        EXPECT_EQ(MessageIndexOf(r), c.index);
        if (c.index == kMsgSuccess) {
            EXPECT_EQ(type, c.type);
        }
    }
}

TEST_F(RegistryTest, NtVersionDefaultsToTen) {
    uint32_t major = 0, minor = 9;
    ASSERT_EQ(GetNtVersion(major, minor), 0u);
    EXPECT_EQ(major, 10u);
    EXPECT_EQ(minor, 0u);
}

TEST_F(RegistryTest, QueryReportsMissingKeyValueAndShortBuffer) {
    WriteStore("[SOFTWARE\\Nimbrel]\nName=abc\nCount=dword:0x2A\n");
    uint32_t type = 0, size = 0;
    EXPECT_EQ(MessageIndexOf(QueryRegistryValue(u"SOFTWARE\\Missing", u"Name", &type, nullptr, &size)),
              kMsgSystemApi);
    EXPECT_EQ(MessageIndexOf(QueryRegistryValue(u"SOFTWARE\\Nimbrel", u"Other", &type, nullptr, &size)),
              kMsgNotFound);

    char16_t text[8] = {};
    size = sizeof text;
    EXPECT_EQ(SystemErrorOf(QueryRegistryValue(u"SOFTWARE\\Nimbrel", u"Other", &type, text, &size)),
              static_cast<uint32_t>(ENOENT));

    ASSERT_EQ(QueryRegistryValue(u"software\\nimbrel", u"NAME", &type, nullptr, &size), 0u);
    EXPECT_EQ(size, 8u) << "three units and the terminator";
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
