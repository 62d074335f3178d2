// Which catalogue a Windows locale identifier reads, the same on every system.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/InterfaceLanguage.h"

namespace platform {
namespace {

struct LocaleEntry {
    uint16_t id;
    const char* catalogue;
};

// The languages the program ships catalogues for, and close relatives that fall back to them.
constexpr LocaleEntry kLocales[] = {
    {1033, "en_US"}, {2057, "en_GB"},                   // English
    {1031, "de_DE"}, {3079, "de_AT"}, {2055, "de_CH"},  // German
    {1036, "fr_FR"}, {3084, "fr_CA"}, {2060, "fr_BE"},  // French
    {3082, "es_ES"}, {1034, "es_ES"}, {2058, "es_MX"},  // Spanish (modern and traditional sort)
    {1040, "it_IT"},                                    // Italian
    {1041, "ja_JP"},                                    // Japanese
    {2052, "zh_CN"}, {4100, "zh_SG"},                   // Chinese (Simplified)
    {1046, "pt_BR"}, {2070, "pt_PT"},                   // Portuguese
    {1049, "ru_RU"},                                    // Russian
};

}  // namespace

std::optional<std::string> CatalogueNameForLocaleId(uint32_t localeId) {
    const auto id = static_cast<uint16_t>(localeId & 0xFFFF);
    for (const auto& entry : kLocales)
        if (entry.id == id) return std::string(entry.catalogue);
    return std::nullopt;
}

}  // namespace platform
