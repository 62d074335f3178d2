#include "core/Settings.h"

#include <cstdlib>
#include <vector>

#include "core/FilePublic.h"
#include "platform/AsciiText.h"
#include "platform/ProfileFile.h"

namespace nimbrel {
namespace {

// The environment variables that override the file.
constexpr const char* kVariables[] = {"NIMBREL_SITE_HOST", "NIMBREL_TAG_HOST", "NIMBREL_CA_FILE",
                                      "NIMBREL_SITE_API", "NIMBREL_CHECK_HOST"};

// The variable when set and non-empty, else the file's value, else empty.
std::string ReadValue(const std::string& iniPath, const Environment& environment, std::string_view key,
                      std::string_view variable) {
    if (const auto found = environment.find(variable); found != environment.end() && !found->second.empty())
        return found->second;
    std::vector<char> value(4096);
    const size_t n = platform::ReadProfileString(iniPath, "Settings", key, "", value);
    return std::string(value.data(), n);
}

}  // namespace

Settings ReadSettings(const std::string& iniPath, const Environment& environment) {
    Settings settings;
    // An empty value keeps the default: a host or file must be named to count.
    if (auto v = ReadValue(iniPath, environment, "SiteHost", "NIMBREL_SITE_HOST"); !v.empty())
        settings.siteHost = std::move(v);
    if (auto v = ReadValue(iniPath, environment, "TagHost", "NIMBREL_TAG_HOST"); !v.empty())
        settings.tagHost = std::move(v);
    if (auto v = ReadValue(iniPath, environment, "CAFile", "NIMBREL_CA_FILE"); !v.empty())
        settings.caFile = std::move(v);
    if (platform::EqualsIgnoreAsciiCase(ReadValue(iniPath, environment, "SiteApi", "NIMBREL_SITE_API"),
                                        "contentinclude"))
        settings.siteApi = SiteApi::kContentInclude;
    if (auto v = ReadValue(iniPath, environment, "CheckHost", "NIMBREL_CHECK_HOST"); !v.empty())
        settings.checkHost = std::move(v);
    return settings;
}

Settings ReadSettings() {
    Environment environment;
    for (const char* variable : kVariables) {
        if (const char* value = std::getenv(variable); value != nullptr) environment[variable] = value;
    }
    std::string iniPath;
    if (!IsSuccess(GetSettingsFilePath(iniPath))) iniPath.clear();  // defaults and the environment only
    return ReadSettings(iniPath, environment);
}

}  // namespace nimbrel
