#include "app/MultiLanguage.h"

#include <string>

#include "core/FilePublic.h"
#include "core/GetOSType.h"
#include "core/RegMisc.h"
#include "core/TraceSite.h"
#include "core/Translate.h"
#include "platform/InterfaceLanguage.h"
#include "platform/ProfileFile.h"
#include "platform/TextConversion.h"

namespace {

constexpr TraceSite kTrace{".\\MultiLanguage"};

// The installer's uninstall record of the product ("<product>_is1") and its language value.
constexpr char16_t kInstallerKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Nimbrel_is1";
constexpr char16_t kInstallerLanguage[] = u"Inno Setup: Language";
constexpr uint32_t kInstallerValueBytes = 64;

// More sections than any settings file ships: a larger count is a broken file, and walking it
// would re-read the file for every number up to the count.
constexpr int kMaxLanguageSections = 1024;

// The text fits `out` (64 units with the terminator), else the entry is treated as without it:
// nothing is truncated.
bool ReadText(const std::string& settings, const std::string& section, const char* key, char16_t (&out)[64]) {
    char utf8[4 * 64] = {};
    const size_t n = platform::ReadProfileString(settings, section, key, "", utf8);
    return n > 0 && platform::Utf8ToUtf16(std::string_view(utf8, n), out).has_value();
}

// The language the settings file or the installer names, as a locale text; the code of the failure
// (already traced) otherwise.
nRet ChosenLanguage(std::u16string& chosen) {
    uint32_t osType = 0;
    if (const nRet r = GetOSType(osType); !IsSuccess(r)) return kTrace.Up(r);
    std::string settings;
    if (const nRet r = GetSettingsFilePath(settings); !IsSuccess(r)) return kTrace.Up(r);

    char current[4 * 64] = {};
    if (const size_t n = platform::ReadProfileString(settings, "Settings", "CurrentLanguage", "", current);
        n > 0) {
        chosen = platform::Utf8ToUtf16(std::string_view(current, n)).value_or(u"");
        return 0;
    }
    if (osType == kOsWindowsPE) {
        chosen = u"en_US";
        return 0;
    }
    char16_t installed[64] = {};
    if (const nRet r = GetInstalledLanguage(installed); !IsSuccess(r)) return kTrace.Up(r);
    chosen = installed;
    return 0;
}

}  // namespace

nRet LoadLanguageList(std::vector<LanguageInfo>& list) {
    list.clear();
    std::string settings;
    if (const nRet r = GetSettingsFilePath(settings); !IsSuccess(r)) return kTrace.Up(r);

    const int count = platform::ReadProfileInt(settings, "Settings", "LanguageCount", 0);
    if (count == 0) {
        LanguageInfo english;
        english.Code = kDefaultLocaleId;
        std::u16string_view(u"en_US").copy(english.Locale, 5);
        std::u16string_view(u"English").copy(english.Name, 7);
        list.push_back(english);
        return 0;
    }
    for (int i = 0; i < count && i < kMaxLanguageSections; ++i) {
        const std::string section = "Language" + std::to_string(i);
        LanguageInfo entry;
        entry.Code = platform::ReadProfileInt(settings, section, "Code", 0);
        if (entry.Code == 0) continue;
        if (!ReadText(settings, section, "Locale", entry.Locale)) continue;
        if (!ReadText(settings, section, "Name", entry.Name)) continue;
        list.push_back(entry);
    }
    return 0;
}

nRet GetCurrentLanguage(int32_t& localeId) {
    localeId = kDefaultLocaleId;
    std::u16string chosen;
    if (!IsSuccess(ChosenLanguage(chosen))) return 0;  // traced where it failed
    std::vector<LanguageInfo> list;
    if (const nRet r = LoadLanguageList(list); !IsSuccess(r)) {
        kTrace.Trace(r);
        return 0;
    }
    for (const LanguageInfo& entry : list) {
        if (std::u16string_view(entry.Locale) == chosen) {
            localeId = entry.Code;
            return 0;
        }
    }
    kTrace.Fail(kMsgNotFound);
    return 0;
}

nRet GetInstalledLanguage(char16_t* buffer) {
    uint32_t type = 0, size = kInstallerValueBytes;
    if (const nRet r = QueryRegistryValue(kInstallerKey, kInstallerLanguage, &type, buffer, &size);
        !IsSuccess(r))
        return kTrace.Up(r);
    return 0;
}

nRet SetThreadLocale(uint32_t localeId) {
    platform::SetThreadLocale(localeId & 0xFFFF);
    return 0;
}

void ReapplyInterfaceLanguage() {
    platform::ReapplyThreadLocale();
    TextDomain(kTextDomain);
}
