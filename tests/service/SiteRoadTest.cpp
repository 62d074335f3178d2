// The whole road from Windows version to download link against the site simulator over TLS:
// editions, languages with the preferred one, links with their 64-bit flags, and what the site
// saw on the way. Then every failure the client reports on that road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "service/DownlaodWinISO.h"
#include "service/SharedCookies.h"
#include "service/WebRequest.h"
#include "tests/support/SiteSimulator.h"

namespace {

using namespace nimbrel;
using testsupport::SimRequest;
using testsupport::SiteSimulator;

constexpr char kIsoBase[] = "https://downloads.test/iso/";

std::string Narrow(const char16_t* text) {
    return platform::Utf16ToUtf8(std::u16string_view(text)).value_or("?");
}

// The two-call protocol: count, allocate, fetch.
template <class Record>
std::vector<Record> Fetch(CDownlaodWinISO& client, nRet (CDownlaodWinISO::*get)(Record*, uint32_t&)) {
    uint32_t count = 0;
    EXPECT_EQ((client.*get)(nullptr, count), 0u);
    std::vector<Record> records(count);
    EXPECT_EQ((client.*get)(records.data(), count), 0u);
    EXPECT_EQ(count, records.size());
    return records;
}

class SiteRoadTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { sim_ = new SiteSimulator({.isoBase = kIsoBase}); }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }
    void SetUp() override {
        sim_->ExportEnvironment();
        sim_->ClearRecord();
        ForgetSharedCookies();
        setenv("LC_ALL", "en_US.UTF-8", 1);
    }
    void TearDown() override { unsetenv("LC_ALL"); }

    static SiteSimulator* sim_;
    CDownlaodWinISO client_{sim_->ClientSettings()};
};
SiteSimulator* SiteRoadTest::sim_ = nullptr;

struct Version {
    int32_t index;
    const char* key;
    const char* label;
    std::vector<int32_t> flags;  // of the links, in page order
};
const Version kVersions[] = {
    {0, "windows8ISO", "8.1", {1, 0}},
    {1, "windows10ISO", "10", {1, 0}},
    {2, "windows11", "11", {1}},
};

struct Locale {
    const char* posix;
    const char* site;
    const char* preferred;  // the language the road picks
    const char* nameWord;   // a word of the localised edition names
};
const Locale kLocales[] = {
    {"en_US.UTF-8", "en-us", "English", "multi-edition"},
    {"fr_CA.UTF-8", "fr-ca", "French", "multi-édition"},
    {"de_DE.UTF-8", "de-de", "German", "Multi-Edition-ISO"},
    {"ja_JP.UTF-8", "ja-jp", "Japanese", "マルチエディション"},
    {"C", "en-us", "English", "multi-edition"},
};

void PrintTo(const Locale& locale, std::ostream* os) {
    *os << locale.posix;
}

// One test per locale (they run in parallel), every version in each.
class SiteRoadLocaleTest : public SiteRoadTest, public ::testing::WithParamInterface<Locale> {};

TEST_P(SiteRoadLocaleTest, FromVersionToLinksForEveryVersion) {
    const Locale& locale = GetParam();
    for (const auto& version : kVersions) {
        SCOPED_TRACE(std::string(locale.posix) + " Windows " + version.label);
        setenv("LC_ALL", locale.posix, 1);
        sim_->ClearRecord();
        ASSERT_EQ(client_.Reset(), 0u);
        ASSERT_EQ(client_.Open(version.index), 0u);
        EXPECT_STREQ(client_.SiteLocale(), locale.site);

        const auto editions = Fetch(client_, &CDownlaodWinISO::GetEditions);
        ASSERT_FALSE(editions.empty());
        if (version.index != 0) {
            EXPECT_NE(Narrow(editions[0].name).find(locale.nameWord), std::string::npos);
        }

        ASSERT_EQ(client_.QuerySkus(editions[0].id), 0u);
        const auto skus = Fetch(client_, &CDownlaodWinISO::GetSkus);
        ASSERT_EQ(skus.size(), 38u);
        const auto preferred = std::ranges::find_if(skus, [](const SkuRecord& s) { return s.preferred; });
        ASSERT_NE(preferred, skus.end());
        EXPECT_EQ(Narrow(preferred->language), locale.preferred);
        EXPECT_EQ(std::ranges::count_if(skus, [](const SkuRecord& s) { return s.preferred; }), 1);

        ASSERT_EQ(client_.QueryLinks(preferred->id, preferred->language), 0u);
        const auto links = Fetch(client_, &CDownlaodWinISO::GetLinks);
        ASSERT_EQ(links.size(), version.flags.size());
        for (size_t i = 0; i < links.size(); ++i) {
            const std::string arch = version.flags[i] ? "x64" : "x32";
            EXPECT_EQ(links[i].is64Bit, version.flags[i]);
            EXPECT_EQ(Narrow(links[i].url),
                      std::string(kIsoBase) + "Win" + version.label + "_" + locale.preferred + "_" + arch +
                          ".iso?t=" + client_.SessionId() + "&e=1999999999&h=" +
                          Narrow(links[i].url).substr(Narrow(links[i].url).rfind("&h=") + 3));
        }

        // What the site saw: registration before the queries, all over TLS, none refused.
        const auto requests = sim_->Requests();
        std::vector<std::string> kinds;
        for (const auto& r : requests) kinds.push_back(r.kind);
        EXPECT_EQ(kinds, (std::vector<std::string>{"product", "tags", "skus", "links"}));
        for (const auto& r : requests) {
            EXPECT_TRUE(r.tls) << r.target;
            EXPECT_EQ(r.verdict, "accepted") << r.target;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, SiteRoadLocaleTest, ::testing::ValuesIn(kLocales),
                         [](const ::testing::TestParamInfo<Locale>& row) {
                             std::string name = row.param.posix;
                             std::erase_if(
                                 name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
                             return name;
                         });

TEST_F(SiteRoadTest, EachRequestCarriesTheHeadersAndCookieOfItsKind) {
    ASSERT_EQ(client_.Open(1), 0u);
    const auto editions = Fetch(client_, &CDownlaodWinISO::GetEditions);
    ASSERT_EQ(client_.QuerySkus(editions.at(0).id), 0u);
    ASSERT_EQ(client_.QueryLinks(u"261810", u"English International"), 0u);

    const auto requests = sim_->Requests();
    ASSERT_EQ(requests.size(), 4u);
    const std::string site = "https://" + sim_->SiteHost();
    using Names = std::vector<std::string>;
    const Names apiHeaders = {"Host",   "User-Agent", "Request-Context",  "Request-Id",
                              "Origin", "Referer",    "sec-ch-ua-mobile", "sec-ch-ua-platform"};

    const SimRequest& product = requests[0];
    EXPECT_EQ(product.target, "/en-us/software-download/windows10ISO");
    EXPECT_EQ(product.HeaderNames(), (Names{"Host", "User-Agent", "sec-ch-ua-mobile", "sec-ch-ua-platform"}));

    const SimRequest& tags = requests[1];
    EXPECT_EQ(tags.Header("Host"), sim_->TagHost());
    EXPECT_EQ(tags.Path(), "/tags");
    EXPECT_EQ(tags.Query("org_id"), "e7vz2e94");
    EXPECT_EQ(tags.Query("session_id"), client_.SessionId());
    EXPECT_EQ(tags.HeaderNames(),
              (Names{"Host", "User-Agent", "Referer", "sec-ch-ua-mobile", "sec-ch-ua-platform"}));
    EXPECT_EQ(tags.Header("Referer"), site + "/");

    for (const SimRequest* api : {&requests[2], &requests[3]}) {
        SCOPED_TRACE(api->kind);
        Names names = api->HeaderNames();
        ASSERT_FALSE(names.empty());
        // libcurl puts the cookie line right after its own lines.
        EXPECT_EQ(api->Header("Cookie"), "auth=");
        std::erase(names, "Cookie");
        EXPECT_EQ(names, apiHeaders);
        EXPECT_EQ(api->Header("Request-Id"), client_.RequestId());
        EXPECT_EQ(api->Header("Origin"), site);
        EXPECT_EQ(api->Header("Referer"), site + "/software-download/windows10ISO/");
        EXPECT_EQ(api->Path(), "/en-us/api/controls/contentinclude/html");
        EXPECT_EQ(api->Query("sessionId"), client_.SessionId());
        EXPECT_EQ(api->Query("host"), sim_->SiteHost());
    }
    EXPECT_EQ(requests[2].Query("segments"), "software-download%2cwindows10ISO");
    EXPECT_EQ(requests[2].Query("productEditionId"), "2618");
    EXPECT_EQ(requests[3].Query("segments"), "software-download,windows10ISO");
    EXPECT_EQ(requests[3].Query("language"), "EnglishInternational");  // reached the site without its space
    EXPECT_EQ(requests[3].verdict, "accepted");
}

TEST_F(SiteRoadTest, IdentifiersHaveTheirFormAndAreNewForEachOpen) {
    ASSERT_EQ(client_.Open(2), 0u);
    const std::string session = client_.SessionId();
    EXPECT_TRUE(std::regex_match(session,
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    const std::string request = client_.RequestId();
    ASSERT_TRUE(std::regex_match(request, std::regex("\\|[0-9A-Za-z]{5}\\.[0-9A-Za-z]{5}")));
    std::string random = request.substr(1, 5) + request.substr(7);
    std::ranges::sort(random);
    EXPECT_EQ(std::ranges::adjacent_find(random), random.end());
    ASSERT_EQ(client_.Open(2), 0u);
    EXPECT_NE(client_.SessionId(), session);
}

TEST_F(SiteRoadTest, TwoCallProtocolRefusesASmallBufferAndFillsALargeOne) {
    ASSERT_EQ(client_.Open(0), 0u);
    uint32_t count = 0;
    ASSERT_EQ(client_.GetEditions(nullptr, count), 0u);
    ASSERT_EQ(count, 3u);
    std::vector<EditionRecord> records(5);
    count = 2;
    EXPECT_EQ(MessageIndexOf(client_.GetEditions(records.data(), count)), kMsgBufferTooSmall);
    EXPECT_EQ(count, 2u);
    count = 5;
    EXPECT_EQ(client_.GetEditions(records.data(), count), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(Narrow(records[2].name), "Windows 8.1 Single Language");
    // Lists not queried yet are empty; Reset closes.
    EXPECT_EQ(client_.GetSkus(nullptr, count), 0u);
    EXPECT_EQ(count, 0u);
    client_.Reset();
    EXPECT_EQ(MessageIndexOf(client_.GetEditions(nullptr, count)), kMsgNotInitialized);
}

TEST_F(SiteRoadTest, EditionWithoutASuitableLanguageHasNoPreferredOne) {
    ASSERT_EQ(client_.Open(2), 0u);
    ASSERT_EQ(client_.QuerySkus(u"3131"), 0u);
    const auto skus = Fetch(client_, &CDownlaodWinISO::GetSkus);
    ASSERT_EQ(skus.size(), 1u);
    EXPECT_FALSE(skus[0].preferred);
    EXPECT_EQ(std::u16string(skus[0].displayName), u"中文(简体)");
}

TEST_F(SiteRoadTest, DisplayNamesAreDecoded) {
    ASSERT_EQ(client_.Open(1), 0u);
    ASSERT_EQ(client_.QuerySkus(u"2618"), 0u);
    const auto skus = Fetch(client_, &CDownlaodWinISO::GetSkus);
    std::vector<std::u16string> names;
    for (const auto& s : skus) names.emplace_back(s.displayName);
    for (const std::u16string want : {u"Français", u"日本語", u"العربية", u"Ελληνικά"})
        EXPECT_NE(std::ranges::find(names, want), names.end());
}

// ---- Failures on the road -------------------------------------------------------------------------

TEST_F(SiteRoadTest, UnconvertibleIdsAreInvalidStrings) {
    ASSERT_EQ(client_.Open(2), 0u);
    const std::u16string tooLong(64, u'1');
    const char16_t loneSurrogate[] = {u'1', 0xD800, 0};
    EXPECT_EQ(MessageIndexOf(client_.QuerySkus(tooLong.c_str())), kMsgInvalidString);
    EXPECT_EQ(MessageIndexOf(client_.QuerySkus(loneSurrogate)), kMsgInvalidString);
    EXPECT_EQ(MessageIndexOf(client_.QuerySkus(u"")), kMsgInvalidString);
    EXPECT_EQ(MessageIndexOf(client_.QueryLinks(tooLong.c_str(), u"English")), kMsgInvalidString);
    EXPECT_EQ(MessageIndexOf(client_.QueryLinks(u"311309", loneSurrogate)), kMsgInvalidString);
    EXPECT_EQ(MessageIndexOf(client_.QueryLinks(nullptr, u"English")), kMsgInvalidString);
}

TEST_F(SiteRoadTest, SiteGoneAfterOpenFailsTheQueriesAndKeepsTheLastLists) {
    auto site = std::make_unique<SiteSimulator>(
        testsupport::SiteSimulatorOptions{.certificates = sim_->certificates()});
    CDownlaodWinISO client(site->ClientSettings());
    ASSERT_EQ(client.Open(2), 0u);
    ASSERT_EQ(client.QuerySkus(u"3113"), 0u);
    site.reset();
    EXPECT_EQ(MessageIndexOf(client.QuerySkus(u"3113")), kMsgNetworkSend);
    EXPECT_EQ(MessageIndexOf(client.QueryLinks(u"311309", u"English")), kMsgNetworkSend);
    uint32_t count = 0;
    EXPECT_EQ(client.GetSkus(nullptr, count), 0u);
    EXPECT_EQ(count, 38u);
}

TEST_F(SiteRoadTest, FailedRegistrationIsIgnoredAndTheSiteRefuses) {
    nimbrel::Settings settings = sim_->ClientSettings();
    settings.tagHost = testsupport::kClosedLoopbackHost;
    CDownlaodWinISO client(settings);
    ASSERT_EQ(client.Open(2), 0u);
    EXPECT_EQ(client.QuerySkus(u"3113"), 0u);
    uint32_t count = 7;
    EXPECT_EQ(client.GetSkus(nullptr, count), 0u);
    EXPECT_EQ(count, 0u);
    const auto requests = sim_->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].verdict, "refused: session not registered");
}

// A walk keeps its connections: one to the site for the product page and both API queries, one
// to the tag service; the next walk (a new client, as after a new version choice) opens none.
TEST_F(SiteRoadTest, WalksUseOneConnectionPerHost) {
    SiteSimulator site({.certificates = sim_->certificates()});
    for (int walk = 0; walk < 2; ++walk) {
        CDownlaodWinISO client(site.ClientSettings());
        ASSERT_EQ(client.Open(2), 0u);
        ASSERT_EQ(client.QuerySkus(u"3113"), 0u);
        ASSERT_EQ(client.QueryLinks(u"311309", u"English"), 0u);
    }
    const auto requests = site.Requests();
    ASSERT_EQ(requests.size(), 8u);
    std::set<int> siteConnections, tagConnections;
    for (const auto& r : requests) {
        EXPECT_TRUE(r.accepted()) << r.kind << " " << r.verdict;
        (r.kind == "tags" ? tagConnections : siteConnections).insert(r.connection);
    }
    EXPECT_EQ(siteConnections.size(), 1u);
    EXPECT_EQ(tagConnections.size(), 1u);
    EXPECT_NE(*siteConnections.begin(), *tagConnections.begin());
}

// Faults of the site, each in a simulator of its own: one test per row, so that they run in
// parallel and can be picked by name.
enum Step { kOpen, kSkus, kLinks };
struct FaultCase {
    const char* name;
    const char* fault;
    const char* on;
    Step failingStep;
    uint16_t index;  // of the failing step; 0: the road goes through
    uint32_t count;  // records the failing (or last) step lists on success
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class SiteFaultTest : public ::testing::TestWithParam<FaultCase> {
  protected:
    static void SetUpTestSuite() {
        certDir_ = new testsupport::TempDir;
        certificates_ = testsupport::MakeCertificates(certDir_->path());
    }
    static void TearDownTestSuite() {
        delete certDir_;
        certDir_ = nullptr;
    }
    void SetUp() override { setenv("LC_ALL", "en_US.UTF-8", 1); }
    void TearDown() override { unsetenv("LC_ALL"); }

    static testsupport::TempDir* certDir_;
    static testsupport::Certificates certificates_;
};
testsupport::TempDir* SiteFaultTest::certDir_ = nullptr;
testsupport::Certificates SiteFaultTest::certificates_;

TEST_P(SiteFaultTest, GivesItsCode) {
    const FaultCase& c = GetParam();
    SiteSimulator sim({.fault = c.fault, .faultOn = c.on, .certificates = certificates_});
    sim.ExportEnvironment();  // the proxy exemptions for loopback
    ForgetSharedCookies();
    CDownlaodWinISO client(sim.ClientSettings());
    nRet r = client.Open(2);
    uint32_t count = 0;
    if (c.failingStep == kOpen) {
        EXPECT_EQ(MessageIndexOf(r), c.index);
        EXPECT_EQ(client.IsOpen(), c.index == 0);
        if (c.index == 0) {
            EXPECT_EQ(client.GetEditions(nullptr, count), 0u);
            EXPECT_EQ(count, c.count);
        }
        return;
    }
    ASSERT_EQ(r, 0u);
    r = client.QuerySkus(u"3113");
    if (c.failingStep == kSkus) {
        EXPECT_EQ(MessageIndexOf(r), c.index);
        if (c.index == 0) {
            EXPECT_EQ(client.GetSkus(nullptr, count), 0u);
            EXPECT_EQ(count, c.count);
        }
        return;
    }
    ASSERT_EQ(r, 0u);
    r = client.QueryLinks(u"311309", u"English");
    EXPECT_EQ(MessageIndexOf(r), c.index);
    if (c.index == 0) {
        EXPECT_EQ(client.GetLinks(nullptr, count), 0u);
        EXPECT_EQ(count, c.count);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Site, SiteFaultTest,
    ::testing::Values(FaultCase{"EmptyProductPage", "empty", "product", kOpen, kMsgInvalidData, 0},
                      FaultCase{"BomOnlyProductPage", "bom-only", "product", kOpen, kMsgInvalidData, 0},
                      FaultCase{"NulProductPage", "nul", "product", kOpen, kMsgInvalidData, 0},
                      FaultCase{"BomProductPage", "bom", "product", kOpen, 0, 2},
                      FaultCase{"RedirectedProductPage", "redirect", "product", kOpen, 0, 2},
                      FaultCase{"ProductPageWith404", "status404", "product", kOpen, 0, 2},
                      FaultCase{"EmptySkus", "empty", "skus", kSkus, kMsgInvalidData, 0},
                      FaultCase{"BomOnlySkus", "bom-only", "skus", kSkus, kMsgInvalidData, 0},
                      FaultCase{"RefusedSkus", "refuse", "skus", kSkus, 0, 0},
                      FaultCase{"BomSkus", "bom", "skus", kSkus, 0, 38},
                      FaultCase{"EmptyLinks", "empty", "links", kLinks, kMsgInvalidData, 0},
                      FaultCase{"NulLinks", "nul", "links", kLinks, kMsgInvalidData, 0},
                      FaultCase{"RefusedLinks", "refuse", "links", kLinks, 0, 0},
                      FaultCase{"EmptyTagAnswer", "empty", "tags", kLinks, 0, 1}),
    [](const ::testing::TestParamInfo<FaultCase>& row) { return std::string(row.param.name); });

}  // namespace
