// The settings value: Nimbrel.ini's [Settings] section, each key overridden by its environment
// variable, read once into one value.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/Settings.h"
#include "tests/unit/TempIni.h"

namespace {

using nimbrel::Environment;
using nimbrel::ReadSettings;

// Each row holds the ini text and the variables, which are handed in as an Environment value
// rather than set in the process. It also holds the expected hosts and CA file, with no CA file
// expected as std::nullopt.
struct Case {
    const char* name;
    std::string ini;  // the file's text; empty: no file at all
    Environment environment;
    std::string siteHost, tagHost;
    std::optional<std::string> caFile;
};

// Lets gtest print a failing parameter by its name instead of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class SettingsTest : public testing::TestWithParam<Case> {};

TEST_P(SettingsTest, FileThenEnvironment) {
    const Case& c = GetParam();
    const TempIni ini(c.ini);
    // An empty ini string makes the test read the path plus .none, a file that does not exist, so
    // the no-file rows exercise the defaults.
    const auto settings = ReadSettings(c.ini.empty() ? ini.path() + ".none" : ini.path(), c.environment);
    EXPECT_EQ(settings.siteHost, c.siteHost);
    EXPECT_EQ(settings.tagHost, c.tagHost);
    EXPECT_EQ(settings.caFile, c.caFile);
}

// The spaces around SiteHost's = are trimmed, as the FileNamesHostsAndCaFile row expects
// localhost:8443.
constexpr char kFile[] =
    "[Settings]\nVersion=1.2.3.4\nSiteHost = localhost:8443\nTagHost=127.0.0.1:9443\n"
    "CAFile=/etc/nimbrel/ca.pem\n";

// The rows show the order of precedence: built-in defaults, then non-empty [Settings] values found
// with section and key in any case, then non-empty variables. Empty values at either level leave
// the previous value in place, and keys in other sections are ignored. Each row's name becomes the
// test name suffix, so names must stay valid identifiers without spaces.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsTest,
    testing::Values(
        Case{"NoFileGivesTheRealSite", "", {}, "www.microsoft.com", "vlscppe.microsoft.com", std::nullopt},
        Case{"FileNamesHostsAndCaFile", kFile, {}, "localhost:8443", "127.0.0.1:9443", "/etc/nimbrel/ca.pem"},
        Case{"KeysAreFoundInAnyCase",
             "[settings]\nsitehost=a.test\ncafile=x.pem\n",
             {},
             "a.test",
             "vlscppe.microsoft.com",
             "x.pem"},
        Case{"OtherSectionsDoNotCount",
             "[Other]\nSiteHost=a.test\n",
             {},
             "www.microsoft.com",
             "vlscppe.microsoft.com",
             std::nullopt},
        Case{"EmptyValuesKeepTheDefaults",
             "[Settings]\nSiteHost=\nTagHost=\nCAFile=\n",
             {},
             "www.microsoft.com",
             "vlscppe.microsoft.com",
             std::nullopt},
        Case{"EnvironmentOverridesTheFile",
             kFile,
             {{"NIMBREL_SITE_HOST", "site.test"},
              {"NIMBREL_TAG_HOST", "tags.test"},
              {"NIMBREL_CA_FILE", "b.pem"}},
             "site.test",
             "tags.test",
             "b.pem"},
        Case{"EmptyVariablesDoNotOverride",
             kFile,
             {{"NIMBREL_SITE_HOST", ""}, {"NIMBREL_CA_FILE", ""}},
             "localhost:8443",
             "127.0.0.1:9443",
             "/etc/nimbrel/ca.pem"},
        Case{"EnvironmentWithoutFile",
             "",
             {{"NIMBREL_TAG_HOST", "tags.test"}},
             "www.microsoft.com",
             "tags.test",
             std::nullopt}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// Which site API, and the check step's host.
struct ApiCase {
    const char* name;
    std::string ini;
    Environment environment;
    nimbrel::SiteApi siteApi;
    std::string checkHost;
};

// The same file-then-environment reading, here checked for the site API choice and the check host,
// whose defaults are kConnector and a fixed host.
class SiteApiSettingsTest : public testing::TestWithParam<ApiCase> {};

TEST_P(SiteApiSettingsTest, FileThenEnvironment) {
    const ApiCase& c = GetParam();
    const TempIni ini(c.ini);
    const auto settings = ReadSettings(c.ini.empty() ? ini.path() + ".none" : ini.path(), c.environment);
    EXPECT_EQ(settings.siteApi, c.siteApi);
    EXPECT_EQ(settings.checkHost, c.checkHost);
}

constexpr auto kConnector = nimbrel::SiteApi::kConnector;
constexpr auto kContentInclude = nimbrel::SiteApi::kContentInclude;
constexpr char kApiFile[] = "[Settings]\nSiteApi=contentinclude\nCheckHost=127.0.0.1:9443\n";

// The SiteApi value is matched without regard to case, and an unrecognised value such as html
// keeps kConnector. As with the hosts, variables override the file only when they are non-empty.
INSTANTIATE_TEST_SUITE_P(
    Settings, SiteApiSettingsTest,
    testing::Values(ApiCase{"NoFileGivesTodaysSite", "", {}, kConnector, "ov-df.microsoft.com"},
                    ApiCase{"FileChoosesTheOlderApi", kApiFile, {}, kContentInclude, "127.0.0.1:9443"},
                    ApiCase{"AnyLetterCase",
                            "[Settings]\nSiteApi=ContentInclude\n",
                            {},
                            kContentInclude,
                            "ov-df.microsoft.com"},
                    ApiCase{"UnknownValueKeepsTheDefault",
                            "[Settings]\nSiteApi=html\n",
                            {},
                            kConnector,
                            "ov-df.microsoft.com"},
                    ApiCase{"EnvironmentOverridesTheFile",
                            kApiFile,
                            {{"NIMBREL_SITE_API", "connector"}, {"NIMBREL_CHECK_HOST", "check.test"}},
                            kConnector,
                            "check.test"},
                    ApiCase{"EmptyVariablesDoNotOverride",
                            kApiFile,
                            {{"NIMBREL_SITE_API", ""}, {"NIMBREL_CHECK_HOST", ""}},
                            kContentInclude,
                            "127.0.0.1:9443"}),
    [](const testing::TestParamInfo<ApiCase>& row) { return std::string(row.param.name); });

}  // namespace
