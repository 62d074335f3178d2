// The program's settings: the [Settings] section of Nimbrel.ini beside the executable, each key
// overridable by an environment variable. Read once at start-up into one value that is handed to
// the service client and the download engine; nothing below the entry point reads them again.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

// Which of the site's APIs gives the languages and links: its JSON connector API with the client
// check step (the site as it answers today), or the older HTML "contentinclude" API.
enum class SiteApi { kConnector, kContentInclude };

struct Settings {
    // The software-download website ("SiteHost" / NIMBREL_SITE_HOST); may carry ":port".
    std::string siteHost = "www.microsoft.com";
    // The site's tag service ("TagHost" / NIMBREL_TAG_HOST); may carry ":port".
    std::string tagHost = "vlscppe.microsoft.com";
    // An extra CA certificate file trusted besides the system's store ("CAFile" / NIMBREL_CA_FILE).
    std::optional<std::string> caFile = std::nullopt;
    // "SiteApi" / NIMBREL_SITE_API: "connector" (the default) or "contentinclude", any letter case;
    // any other value keeps the default.
    SiteApi siteApi = SiteApi::kConnector;
    // The host of the site's client check step ("CheckHost" / NIMBREL_CHECK_HOST); may carry ":port".
    std::string checkHost = "ov-df.microsoft.com";
};

// Environment variables by name; a missing or empty entry does not override the file.
using Environment = std::map<std::string, std::string, std::less<>>;

// The settings in `iniPath` (defaults for whatever it does not hold), overridden by `environment`.
Settings ReadSettings(const std::string& iniPath, const Environment& environment);
// The settings of this process: Nimbrel.ini beside the executable and the process environment.
Settings ReadSettings();

}  // namespace nimbrel
