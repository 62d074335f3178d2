// Choosing the interface language: the settings file's language list and choice, the installer's
// record in the registry store, and the fallback to English. The settings file lies beside this
// test program, as Nimbrel.ini lies beside the program.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MultiLanguage.h"
#include "platform/ExecutablePath.h"
#include "platform/InterfaceLanguage.h"

namespace {

namespace fs = std::filesystem;

// The key whose "Inno Setup: Language" value holds the installer's record of the chosen locale.
constexpr char kInstallerKey[] =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Nimbrel_is1]\n";
// The system type the choice reads: with Client the installer record counts.
constexpr char kClient[] =
    "[SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\nCurrentMajorVersionNumber=dword:10\n"
    "InstallationType=Client\n";
// With WindowsPE the cases show that the installer record is ignored, while the file's choice
// still counts.
constexpr char kWindowsPE[] =
    "[SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\nCurrentMajorVersionNumber=dword:10\n"
    "InstallationType=WindowsPE\n";

// German and Japanese, as the shipped file lists them.
constexpr char kTwoLanguages[] =
    "LanguageCount=2\n[Language0]\nCode=1031\nLocale=de_DE\nName=Deutsch\n"
    "[Language1]\nCode=1041\nLocale=ja_JP\nName=日本語\n";

fs::path ExecutableDirectory() {
    // Dereferences the optional from ExecutablePath without a check.
    return fs::path(*platform::ExecutablePath()).parent_path();
}

// Each test writes its own settings file and registry store and removes them afterwards.
class LanguageTest : public testing::Test {
  protected:
    void SetUp() override {
        // One store file per process in the temporary folder; NIMBREL_REGISTRY points the code
        // under test at it, replacing any earlier value.
        store_ = fs::temp_directory_path() / ("nimbrel-language-registry-" + std::to_string(getpid()));
        setenv("NIMBREL_REGISTRY", store_.c_str(), 1);
    }
    void TearDown() override {
        // A file that does not exist is not an error for fs::remove, so cases that wrote nothing
        // still tear down.
        fs::remove(settings_);
        fs::remove(store_);
        unsetenv("NIMBREL_REGISTRY");
    }
    // "[Settings]" with `settings` lines, then `sections`; nothing written for a null text.
    void WriteSettings(const char* settings, const char* sections = "") {
        fs::remove(settings_);
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // whole before anything reads it.
        if (settings != nullptr) std::ofstream(settings_) << "[Settings]\n" << settings << sections;
    }
    void WriteStore(const std::string& text) {
        fs::remove(store_);
        // An empty text leaves no store file at all, which differs from a store without the
        // installer key.
        if (!text.empty()) std::ofstream(store_) << text;
    }
    static int32_t Chosen() {
        // Starts at -1, so a failed call cannot pass as a valid language.
        int32_t id = -1;
        EXPECT_EQ(GetCurrentLanguage(id), 0u);
        return id;
    }

    // The same Nimbrel.ini beside the executable that the language code reads; every test
    // overwrites it.
    fs::path settings_ = ExecutableDirectory() / "Nimbrel.ini";
    fs::path store_;
};

TEST_F(LanguageTest, ChoiceFollowsSettingsRegistryAndSystemType) {
    struct Case {
        const char* name;
        const char* settings;  // [Settings] lines; null: no settings file
        const char* sections;
        std::string store;  // empty: no registry store at all
        int32_t want;
    };
    // A client system whose installer recorded ja_JP, which the two-language list maps to 1041.
    const std::string jaRecord = std::string(kClient) + kInstallerKey + "Inno Setup: Language=ja_JP\n";
    // Order of choice traced by these cases: a listed CurrentLanguage wins; otherwise a readable
    // installer record on a Client system; otherwise 1033. For example, "de_de" matches no locale
    // because case matters, so the result is 1033. Entries with code 0 or an empty name are passed
    // over, and of two equal locales the first listed wins.
    const Case kCases[] = {
        {"no settings file, no installer record", nullptr, "", kClient, 1033},
        {"no registry store at all: the file's choice counts", "CurrentLanguage=de_DE\n", kTwoLanguages, "",
         1031},
        {"no registry store, no choice: English", "", kTwoLanguages, "", 1033},
        {"the file's choice", "CurrentLanguage=de_DE\n", kTwoLanguages, kClient, 1031},
        {"case matters", "CurrentLanguage=de_de\n", kTwoLanguages, kClient, 1033},
        {"unlisted choice", "CurrentLanguage=fr_FR\n", kTwoLanguages, kClient, 1033},
        {"the installer's record without a choice", "", kTwoLanguages, jaRecord, 1041},
        {"the file's choice wins over the record", "CurrentLanguage=de_DE\n", kTwoLanguages, jaRecord, 1031},
        {"Windows PE ignores the record: English", "", kTwoLanguages,
         std::string(kWindowsPE) + kInstallerKey + "Inno Setup: Language=ja_JP\n", 1033},
        {"Windows PE keeps the file's choice", "CurrentLanguage=ja_JP\n", kTwoLanguages, kWindowsPE, 1041},
        {"a record too long for its 64 bytes", "", kTwoLanguages,
         std::string(kClient) + kInstallerKey + "Inno Setup: Language=" + std::string(40, 'x') + "\n", 1033},
        {"the system type unreadable", "CurrentLanguage=de_DE\n", kTwoLanguages,
         "[SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\nCurrentVersion=6.1\n", 1033},
        {"code 0 is ignored", "CurrentLanguage=de_DE\n",
         "LanguageCount=2\n[Language0]\nCode=0\nLocale=de_DE\nName=Deutsch\n"
         "[Language1]\nCode=3079\nLocale=de_DE\nName=Deutsch\n",
         kClient, 3079},
        {"an empty name is ignored", "CurrentLanguage=de_DE\n",
         "LanguageCount=2\n[Language0]\nCode=1031\nLocale=de_DE\nName=\n"
         "[Language1]\nCode=3079\nLocale=de_DE\nName=Deutsch\n",
         kClient, 3079},
        {"the first of two equal locales", "CurrentLanguage=de_DE\n",
         "LanguageCount=2\n[Language0]\nCode=1031\nLocale=de_DE\nName=Deutsch\n"
         "[Language1]\nCode=3079\nLocale=de_DE\nName=Deutsch\n",
         kClient, 1031},
        {"no count: English only", "CurrentLanguage=en_US\n", "", kClient, 1033},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Both files are rewritten for every case, so nothing carries over from the case before.
        WriteSettings(c.settings, c.sections);
        WriteStore(c.store);
        EXPECT_EQ(Chosen(), c.want);
    }
}

TEST_F(LanguageTest, ListReadsTheSections) {
    WriteSettings(kTwoLanguages);
    // Sized 3 to show that LoadLanguageList empties the vector first: the result has exactly 2
    // entries.
    std::vector<LanguageInfo> list(3);  // emptied first
    ASSERT_EQ(LoadLanguageList(list), 0u);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Code, 1031);
    EXPECT_EQ(std::u16string(list[0].Locale), u"de_DE");
    EXPECT_EQ(std::u16string(list[1].Name), u"日本語");
}

TEST_F(LanguageTest, ListEdgeCases) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<int32_t> codes;
    };
    // The boundary for a name: 63 characters load and 64 drop the entry.
    const std::string tooLong =
        "LanguageCount=1\n[Language0]\nCode=1031\nLocale=de_DE\nName=" + std::string(64, 'n') + "\n";
    const std::string fits =
        "LanguageCount=1\n[Language0]\nCode=1031\nLocale=de_DE\nName=" + std::string(63, 'n') + "\n";
    // A count of 0, or no count, gives English 1033, but a negative count gives an empty list. An
    // absent or locale-less section is skipped, and a count of 2147483647 still returns, with only
    // the one section that exists.
    const Case kCases[] = {
        {"count 0: English", "LanguageCount=0\n", {1033}},
        {"no count: English", "", {1033}},
        {"negative count: empty", "LanguageCount=-1\n[Language0]\nCode=1031\nLocale=de_DE\nName=D\n", {}},
        {"a missing section is skipped",
         "LanguageCount=2\n[Language1]\nCode=1041\nLocale=ja_JP\nName=J\n",
         {1041}},
        {"an empty locale is skipped", "LanguageCount=1\n[Language0]\nCode=1031\nName=D\n", {}},
        {"a name of 64 characters does not fit", tooLong.c_str(), {}},
        {"a name of 63 characters fits", fits.c_str(), {1031}},
        {"a huge count ends",
         "LanguageCount=2147483647\n[Language0]\nCode=1031\nLocale=de_DE\nName=D\n",
         {1031}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteSettings(c.text);
        std::vector<LanguageInfo> list;
        ASSERT_EQ(LoadLanguageList(list), 0u);
        std::vector<int32_t> codes;
        for (const auto& entry : list) codes.push_back(entry.Code);
        EXPECT_EQ(codes, c.codes);
    }
}

// Each failure has its own index: no installer key gives kMsgSystemApi and no value gives
// kMsgNotFound; a present value returns 0 and fills the buffer.
TEST_F(LanguageTest, InstalledLanguageFailsWithoutRecord) {
    WriteStore(kClient);
    char16_t buffer[64] = {};
    EXPECT_EQ(MessageIndexOf(GetInstalledLanguage(buffer)), kMsgSystemApi) << "no such key";
    WriteStore(std::string(kClient) + kInstallerKey + "Other=1\n");
    EXPECT_EQ(MessageIndexOf(GetInstalledLanguage(buffer)), kMsgNotFound) << "no such value";
    WriteStore(std::string(kClient) + kInstallerKey + "Inno Setup: Language=pt_BR\n");
    ASSERT_EQ(GetInstalledLanguage(buffer), 0u);
    EXPECT_EQ(std::u16string(buffer), u"pt_BR");
}

// 0x00010407 has bits above the low 16 and still maps to de_DE, while 0x0409FFFF, whose low 16
// bits are 0xFFFF, maps to nothing.
TEST(CatalogueName, LocaleIdentifiersMapToTheShippedCatalogues) {
    struct Case {
        uint32_t id;
        const char* want;  // null: none
    };
    const Case kCases[] = {
        {1033, "en_US"}, {1031, "de_DE"}, {1036, "fr_FR"},       {3082, "es_ES"}, {1040, "it_IT"},
        {1041, "ja_JP"}, {2052, "zh_CN"}, {1046, "pt_BR"},       {1049, "ru_RU"}, {0x00010407, "de_DE"},
        {0, nullptr},    {1, nullptr},    {0x0409FFFF, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        const auto name = platform::CatalogueNameForLocaleId(c.id);
        if (c.want == nullptr) {
            EXPECT_FALSE(name.has_value());
        } else {
            EXPECT_EQ(name.value_or(""), c.want);
        }
    }
}

TEST(ThreadLocale, UnknownIdentifiersCountAsEnglish) {
    EXPECT_EQ(SetThreadLocale(0x12345678), 0u);
    EXPECT_EQ(platform::GetThreadLocale(), 1033u);
    // 0xABCD0411 keeps 0x0411, which is 1041, and also sets LANGUAGE to ja_JP.
    EXPECT_EQ(SetThreadLocale(0xABCD0411), 0u) << "only the low 16 bits count";
    EXPECT_EQ(platform::GetThreadLocale(), 1041u);
    EXPECT_STREQ(getenv("LANGUAGE"), "ja_JP");
    // Restores English so later tests in the process start from 1033; the result is not checked.
    SetThreadLocale(1033);
}

}  // namespace
