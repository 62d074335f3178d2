#include "service/RoadTexts.h"

#include <string_view>

#include "core/Translate.h"

namespace nimbrel {

namespace {

constexpr const char* kVersionNames[kVersionCount] = {
    N_("Windows 8.1"),
    N_("Windows 10"),
    N_("Windows 11"),
    // TRANSLATORS: Windows 11 for computers with an Arm64 processor.
    N_("Windows 11 Arm64"),
};

// TRANSLATORS: the site's own words follow on the next line.
constexpr char kRefused[] = N_("The site refused the request:");
// TRANSLATORS: %s is a Windows version, e.g. "Windows 8.1".
constexpr char kNoImage[] = N_("The site offers no image for %s.");

// `format` with its first "%s" replaced by `value` (a worded format may move it, never drop it).
std::string Fill(std::string_view format, std::string_view value) {
    const size_t at = format.find("%s");
    if (at == std::string_view::npos) return std::string(format);
    return std::string(format.substr(0, at)).append(value).append(format.substr(at + 2));
}

}  // namespace

const char* VersionName(int32_t versionIndex) {
    if (versionIndex < 0 || versionIndex >= kVersionCount) return "";
    return kVersionNames[versionIndex];
}

FailureNote FailureNoteOf(const SiteRoad& road, Wording word) {
    if (!road.SiteRefusal().empty()) return {word(kRefused), road.SiteRefusal()};
    const char* version = VersionName(road.VersionIndex());
    if (road.OffersNoImage() && *version != '\0') return {Fill(word(kNoImage), word(version)), {}};
    return {};
}

}  // namespace nimbrel
