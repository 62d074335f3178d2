/*
 * Finds the catalogue directory beside the executable's directory and makes the chosen language
 * the thread locale and the bound text domain.
 */
#include "app/Startup.h"

#include "app/MultiLanguage.h"
#include "core/TraceSite.h"
#include "core/Translate.h"
#include "platform/ExecutablePath.h"
#include "platform/InterfaceLanguage.h"
#include "platform/TextConversion.h"

namespace {
constexpr TraceSite kTrace{".\\main"};
}

nRet GetCatalogueDirectory(const char16_t* moduleDirectory, std::string& directory) {
    const char16_t separator = static_cast<char16_t>(platform::kPathSeparator);
    std::u16string parent(moduleDirectory);
    // Drops the last component, e.g. /opt/n/bin becomes /opt/n/res. A path without a separator
    // keeps its whole text and gets res below it.
    if (const auto cut = parent.rfind(separator); cut != std::u16string::npos) parent.resize(cut);
    parent += separator;
    parent += u"res";
    char utf8[kCatalogueDirectoryBytes] = {};
    if (!platform::Utf16ToUtf8(parent, utf8)) return kTrace.Fail(kMsgInvalidString);
    directory = utf8;
    return 0;
}

int32_t SelectInterfaceLanguage(const std::string& catalogueDirectory) {
    int32_t localeId = kDefaultLocaleId;
    // Result ignored: the identifier is always usable, 1033 after any failure.
    GetCurrentLanguage(localeId);
    SetThreadLocale(static_cast<uint32_t>(localeId) & 0xFFFF);
    BindTextDomain(kTextDomain, catalogueDirectory.c_str());
    BindTextDomainCodeset(kTextDomain, kTextCodeset);
    TextDomain(kTextDomain);
    return localeId;
}
