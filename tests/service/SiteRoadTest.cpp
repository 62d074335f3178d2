// The whole road from Windows version to download link against the site simulator over TLS, for
// both of the site's APIs (the connector API of today and the older contentinclude one): editions,
// languages with the preferred one, links with their 64-bit flags, and what the site saw on the
// way. Then every failure the client reports on that road.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/TextConversion.h"
#include "service/DownlaodWinISO.h"
#include "service/RoadTexts.h"
#include "service/SharedCookies.h"
#include "service/SiteRoad.h"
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

constexpr char kConnector[] = "connector";
constexpr char kContentInclude[] = "contentinclude";

// One simulator per API for the whole suite; the parameter says which one a test walks.
class SiteRoadTest : public ::testing::TestWithParam<const char*> {
  protected:
    static void TearDownTestSuite() { sims_.clear(); }
    void SetUp() override {
        auto& sim = sims_[GetParam()];
        if (!sim)
            sim = std::make_unique<SiteSimulator>(
                testsupport::SiteSimulatorOptions{.api = GetParam(), .isoBase = kIsoBase});
        sim_ = sim.get();
        client_ = MakeClient(sim_->ClientSettings());
        sim_->ExportEnvironment();  // the proxy exemptions for loopback
        sim_->ClearRecord();
        ForgetSharedCookies();
        testsupport::SetVariable("LC_ALL", "en_US.UTF-8");
    }
    void TearDown() override { testsupport::UnsetVariable("LC_ALL"); }
    bool Connector() const { return std::string(GetParam()) == kConnector; }

    // A client of `settings` whose pauses before a retry are recorded instead of waited.
    std::unique_ptr<CDownlaodWinISO> MakeClient(const Settings& settings) {
        return std::make_unique<CDownlaodWinISO>(
            settings, WebSeams{},
            ConnectorSeams{.retryDelay = std::chrono::milliseconds(2000),
                           .pause = [this](std::chrono::milliseconds d) { pauses_.push_back(d); }});
    }

    static std::map<std::string, std::unique_ptr<SiteSimulator>> sims_;
    SiteSimulator* sim_ = nullptr;
    std::vector<std::chrono::milliseconds> pauses_;
    std::unique_ptr<CDownlaodWinISO> client_;
};
std::map<std::string, std::unique_ptr<SiteSimulator>> SiteRoadTest::sims_;

// Tests of one API only.
class ContentIncludeFlowTest : public SiteRoadTest {};
class ConnectorFlowTest : public SiteRoadTest {};

struct Version {
    int32_t index;
    const char* key;
    const char* label;
    std::vector<const char*> archs;  // of the links, in page order
};
// What each API offers: the site no longer has Windows 8.1, and Windows 11 for Arm64 came later.
const Version kContentIncludeVersions[] = {
    {0, "windows8ISO", "8.1", {"x64", "x32"}},
    {1, "windows10ISO", "10", {"x64", "x32"}},
    {2, "windows11", "11", {"x64"}},
};
const Version kConnectorVersions[] = {
    {1, "windows10ISO", "10", {"x64", "x32"}},
    {2, "windows11", "11", {"x64"}},
    {3, "windows11arm64", "11", {"arm64"}},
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

TEST_P(SiteRoadTest, FromVersionToLinksForEveryVersionAndLocale) {
    const std::span<const Version> versions = Connector() ? std::span<const Version>(kConnectorVersions)
                                                          : std::span<const Version>(kContentIncludeVersions);
    const std::vector<std::string> kinds =
        Connector() ? std::vector<std::string>{"product", "tags", "check-script", "check", "skus", "links"}
                    : std::vector<std::string>{"product", "tags", "skus", "links"};
    for (const auto& locale : kLocales) {
        for (const auto& version : versions) {
            SCOPED_TRACE(std::string(locale.posix) + " Windows " + version.label);
            testsupport::SetVariable("LC_ALL", locale.posix);
            sim_->ClearRecord();
            ASSERT_EQ(client_->Reset(), 0u);
            ASSERT_EQ(client_->Open(version.index), 0u);
            EXPECT_STREQ(client_->SiteLocale(), locale.site);

            const auto editions = Fetch(*client_, &CDownlaodWinISO::GetEditions);
            ASSERT_FALSE(editions.empty());
            if (version.index != 0) {
                EXPECT_NE(Narrow(editions[0].name).find(locale.nameWord), std::string::npos);
            }
            EXPECT_EQ(version.index == 3, Narrow(editions[0].name).find("Arm64") != std::string::npos);

            ASSERT_EQ(client_->QuerySkus(editions[0].id), 0u);
            const auto skus = Fetch(*client_, &CDownlaodWinISO::GetSkus);
            ASSERT_EQ(skus.size(), 38u);
            const auto preferred = std::ranges::find_if(skus, [](const SkuRecord& s) { return s.preferred; });
            ASSERT_NE(preferred, skus.end());
            EXPECT_EQ(Narrow(preferred->language), locale.preferred);
            EXPECT_EQ(std::ranges::count_if(skus, [](const SkuRecord& s) { return s.preferred; }), 1);

            ASSERT_EQ(client_->QueryLinks(preferred->id, preferred->language), 0u);
            const auto links = Fetch(*client_, &CDownlaodWinISO::GetLinks);
            ASSERT_EQ(links.size(), version.archs.size());
            for (size_t i = 0; i < links.size(); ++i) {
                const std::string arch = version.archs[i];
                const std::string url = Narrow(links[i].url);
                EXPECT_EQ(links[i].is64Bit, arch == "x32" ? 0 : 1);
                const std::string file = std::string(kIsoBase) + "Win" + version.label + "_" +
                                         locale.preferred + "_" + arch + ".iso?t=" + client_->SessionId();
                EXPECT_TRUE(url.starts_with(file)) << url;
                if (Connector()) {
                    // Today's links are long and carry their expiry, about a day ahead.
                    EXPECT_GT(url.size(), 512u);
                    const auto p1 = url.find("&P1=");
                    ASSERT_NE(p1, std::string::npos) << url;
                    const auto expiry = std::chrono::seconds(std::stoll(url.substr(p1 + 4)));
                    const auto now = std::chrono::system_clock::now().time_since_epoch();
                    EXPECT_GT(expiry, now + std::chrono::hours(20));
                    EXPECT_LT(expiry, now + std::chrono::hours(28));
                } else {
                    EXPECT_NE(url.find("&e=1999999999&h="), std::string::npos) << url;
                }
            }

            // What the site saw: registration (and the check) before the queries, all over TLS,
            // none refused.
            const auto requests = sim_->Requests();
            std::vector<std::string> seen;
            for (const auto& r : requests) seen.push_back(r.kind);
            EXPECT_EQ(seen, kinds);
            for (const auto& r : requests) {
                EXPECT_TRUE(r.tls) << r.target;
                EXPECT_EQ(r.verdict, "accepted") << r.target;
            }
        }
    }
}

std::string Hex(const Sha256Bytes& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte : digest) hex += {kDigits[byte >> 4], kDigits[byte & 15]};
    return hex;
}

// What the simulator serves under /iso/<name>, and so publishes the digest of.
std::string StandInSha256(const std::string& url) {
    const std::string path = url.substr(0, url.find('?'));
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "image", "Nimbrel test image " + path.substr(path.rfind('/') + 1) + "\n");
    return testsupport::Sha256(dir / "image");
}

// Languages whose names the page's table writes as the list does, and otherwise.
constexpr const char* kDigestLanguages[] = {
    "English", "English International", "Chinese Simplified", "Chinese Traditional", "Spanish (Mexico)",
    "Japanese"};

TEST_P(SiteRoadTest, CarriesThePublishedSha256OfEachLanguageAndArchitecture) {
    const std::span<const Version> versions = Connector() ? std::span<const Version>(kConnectorVersions)
                                                          : std::span<const Version>(kContentIncludeVersions);
    SiteRoad road(sim_->ClientSettings());
    for (const auto& version : versions) {
        SCOPED_TRACE(std::string("Windows ") + version.label);
        ASSERT_EQ(road.LoadEditions(version.index), 0u);
        ASSERT_EQ(road.LoadLanguages(0), 0u);
        std::set<std::string> digests;
        for (const char* language : kDigestLanguages) {
            SCOPED_TRACE(language);
            const auto sku = std::ranges::find_if(
                road.Skus(), [&](const SkuRecord& s) { return Narrow(s.language) == language; });
            ASSERT_NE(sku, road.Skus().end());
            ASSERT_EQ(road.LoadLinks(static_cast<size_t>(sku - road.Skus().begin())), 0u);
            ASSERT_EQ(road.Links().size(), version.archs.size());
            for (size_t i = 0; i < road.Links().size(); ++i) {
                const auto digest = road.PublishedSha256(i);
                if (version.index == 0) {
                    EXPECT_FALSE(digest) << "the Windows 8.1 page publishes none";
                    continue;
                }
                ASSERT_TRUE(digest);
                EXPECT_EQ(Hex(*digest), StandInSha256(Narrow(road.Links()[i].url)));
                digests.insert(Hex(*digest));
            }
            EXPECT_FALSE(road.PublishedSha256(road.Links().size()));
        }
        // Each language and architecture has an image of its own.
        if (version.index != 0) {
            EXPECT_EQ(digests.size(), std::size(kDigestLanguages) * version.archs.size());
        }
    }
}

TEST_P(SiteRoadTest, APublishedSha256ThatIsWrongIsCarriedAsPublished) {
    const SiteSimulator wrong({.api = GetParam(),
                               .isoBase = kIsoBase,
                               .wrongSha256 = "English",
                               .certificates = sim_->certificates()});
    SiteRoad road(wrong.ClientSettings());
    ASSERT_EQ(road.LoadEditions(2), 0u);
    ASSERT_EQ(road.LoadLanguages(0), 0u);
    for (const char* language : {"English", "English International"}) {
        SCOPED_TRACE(language);
        const auto sku = std::ranges::find_if(
            road.Skus(), [&](const SkuRecord& s) { return Narrow(s.language) == language; });
        ASSERT_NE(sku, road.Skus().end());
        ASSERT_EQ(road.LoadLinks(static_cast<size_t>(sku - road.Skus().begin())), 0u);
        const auto digest = road.PublishedSha256(0);
        ASSERT_TRUE(digest);
        EXPECT_EQ(Hex(*digest) == StandInSha256(Narrow(road.Links()[0].url)),
                  std::string(language) != "English");
    }
}

TEST_P(ContentIncludeFlowTest, EachRequestCarriesTheHeadersAndCookieOfItsKind) {
    ASSERT_EQ(client_->Open(1), 0u);
    const auto editions = Fetch(*client_, &CDownlaodWinISO::GetEditions);
    ASSERT_EQ(client_->QuerySkus(editions.at(0).id), 0u);
    ASSERT_EQ(client_->QueryLinks(u"261810", u"English International"), 0u);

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
    EXPECT_EQ(tags.Query("session_id"), client_->SessionId());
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
        EXPECT_EQ(api->Header("Request-Id"), client_->RequestId());
        EXPECT_EQ(api->Header("Origin"), site);
        EXPECT_EQ(api->Header("Referer"), site + "/software-download/windows10ISO/");
        EXPECT_EQ(api->Path(), "/en-us/api/controls/contentinclude/html");
        EXPECT_EQ(api->Query("sessionId"), client_->SessionId());
        EXPECT_EQ(api->Query("host"), sim_->SiteHost());
    }
    EXPECT_EQ(requests[2].Query("segments"), "software-download%2cwindows10ISO");
    EXPECT_EQ(requests[2].Query("productEditionId"), "2618");
    EXPECT_EQ(requests[3].Query("segments"), "software-download,windows10ISO");
    EXPECT_EQ(requests[3].Query("language"), "EnglishInternational");  // reached the site without its space
    EXPECT_EQ(requests[3].verdict, "accepted");
}

TEST_P(SiteRoadTest, IdentifiersHaveTheirFormAndAreNewForEachOpen) {
    ASSERT_EQ(client_->Open(2), 0u);
    const std::string session = client_->SessionId();
    EXPECT_TRUE(std::regex_match(session,
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    const std::string request = client_->RequestId();
    ASSERT_TRUE(std::regex_match(request, std::regex("\\|[0-9A-Za-z]{5}\\.[0-9A-Za-z]{5}")));
    std::string random = request.substr(1, 5) + request.substr(7);
    std::ranges::sort(random);
    EXPECT_EQ(std::ranges::adjacent_find(random), random.end());
    ASSERT_EQ(client_->Open(2), 0u);
    EXPECT_NE(client_->SessionId(), session);
}

TEST_P(SiteRoadTest, TwoCallProtocolRefusesASmallBufferAndFillsALargeOne) {
    ASSERT_EQ(client_->Open(2), 0u);
    uint32_t count = 0;
    ASSERT_EQ(client_->GetEditions(nullptr, count), 0u);
    ASSERT_EQ(count, 2u);
    std::vector<EditionRecord> records(5);
    count = 1;
    EXPECT_EQ(MessageIndexOf(client_->GetEditions(records.data(), count)), kMsgBufferTooSmall);
    EXPECT_EQ(count, 1u);
    count = 5;
    EXPECT_EQ(client_->GetEditions(records.data(), count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Narrow(records[1].name), "Windows 11 Home China");
    // Lists not queried yet are empty; Reset closes.
    EXPECT_EQ(client_->GetSkus(nullptr, count), 0u);
    EXPECT_EQ(count, 0u);
    client_->Reset();
    EXPECT_EQ(MessageIndexOf(client_->GetEditions(nullptr, count)), kMsgNotInitialized);
}

TEST_P(SiteRoadTest, EditionWithoutASuitableLanguageHasNoPreferredOne) {
    ASSERT_EQ(client_->Open(2), 0u);
    ASSERT_EQ(client_->QuerySkus(u"3131"), 0u);
    const auto skus = Fetch(*client_, &CDownlaodWinISO::GetSkus);
    ASSERT_EQ(skus.size(), 1u);
    EXPECT_FALSE(skus[0].preferred);
    EXPECT_EQ(std::u16string(skus[0].displayName), u"中文(简体)");
}

TEST_P(SiteRoadTest, DisplayNamesAreDecoded) {
    ASSERT_EQ(client_->Open(1), 0u);
    ASSERT_EQ(client_->QuerySkus(u"2618"), 0u);
    const auto skus = Fetch(*client_, &CDownlaodWinISO::GetSkus);
    std::vector<std::u16string> names;
    for (const auto& s : skus) names.emplace_back(s.displayName);
    for (const std::u16string want : {u"Français", u"日本語", u"العربية", u"Ελληνικά"})
        EXPECT_NE(std::ranges::find(names, want), names.end());
}

// ---- Failures on the road -------------------------------------------------------------------------

TEST_P(SiteRoadTest, UnconvertibleIdsAreInvalidStrings) {
    ASSERT_EQ(client_->Open(2), 0u);
    const std::u16string tooLong(64, u'1');
    const char16_t loneSurrogate[] = {u'1', 0xD800, 0};
    EXPECT_EQ(MessageIndexOf(client_->QuerySkus(tooLong.c_str())), kMsgInvalidString);
    EXPECT_EQ(MessageIndexOf(client_->QuerySkus(loneSurrogate)), kMsgInvalidString);
    EXPECT_EQ(MessageIndexOf(client_->QuerySkus(u"")), kMsgInvalidString);
    EXPECT_EQ(MessageIndexOf(client_->QueryLinks(tooLong.c_str(), u"English")), kMsgInvalidString);
    EXPECT_EQ(MessageIndexOf(client_->QueryLinks(u"311309", loneSurrogate)), kMsgInvalidString);
    EXPECT_EQ(MessageIndexOf(client_->QueryLinks(nullptr, u"English")), kMsgInvalidString);
}

TEST_P(SiteRoadTest, SiteGoneAfterOpenFailsTheQueriesAndKeepsTheLastLists) {
    auto site = std::make_unique<SiteSimulator>(
        testsupport::SiteSimulatorOptions{.api = GetParam(), .certificates = sim_->certificates()});
    const auto client = MakeClient(site->ClientSettings());
    ASSERT_EQ(client->Open(2), 0u);
    ASSERT_EQ(client->QuerySkus(u"3113"), 0u);
    site.reset();
    EXPECT_EQ(MessageIndexOf(client->QuerySkus(u"3113")), kMsgNetworkSend);
    EXPECT_EQ(MessageIndexOf(client->QueryLinks(u"311309", u"English")), kMsgNetworkSend);
    uint32_t count = 0;
    EXPECT_EQ(client->GetSkus(nullptr, count), 0u);
    EXPECT_EQ(count, 38u);
}

TEST_P(ContentIncludeFlowTest, FailedRegistrationIsIgnoredAndTheSiteRefuses) {
    Settings settings = sim_->ClientSettings();
    settings.tagHost = testsupport::kClosedLoopbackHost;
    const auto client = MakeClient(settings);
    ASSERT_EQ(client->Open(2), 0u);
    EXPECT_EQ(client->QuerySkus(u"3113"), 0u);
    uint32_t count = 7;
    EXPECT_EQ(client->GetSkus(nullptr, count), 0u);
    EXPECT_EQ(count, 0u);
    const auto requests = sim_->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].verdict, "refused: session not registered");
}

// A walk keeps its connections: one to the site for the product page and both API queries, one
// to the tag service (which also takes the check step here); the next walk (a new client, as
// after a new version choice) opens none.
TEST_P(SiteRoadTest, WalksUseOneConnectionPerHost) {
    SiteSimulator site({.api = GetParam(), .certificates = sim_->certificates()});
    for (int walk = 0; walk < 2; ++walk) {
        const auto client = MakeClient(site.ClientSettings());
        ASSERT_EQ(client->Open(2), 0u);
        ASSERT_EQ(client->QuerySkus(u"3113"), 0u);
        ASSERT_EQ(client->QueryLinks(u"311309", u"English"), 0u);
    }
    const auto requests = site.Requests();
    ASSERT_EQ(requests.size(), Connector() ? 12u : 8u);
    std::set<int> siteConnections, tagConnections;
    for (const auto& r : requests) {
        EXPECT_TRUE(r.accepted()) << r.kind << " " << r.verdict;
        (r.Header("Host") == site.SiteHost() ? siteConnections : tagConnections).insert(r.connection);
    }
    EXPECT_EQ(siteConnections.size(), 1u);
    EXPECT_EQ(tagConnections.size(), 1u);
    EXPECT_NE(*siteConnections.begin(), *tagConnections.begin());
}

// ---- The connector API only --------------------------------------------------------------------

TEST_P(ConnectorFlowTest, EachRequestCarriesWhatTheSiteWants) {
    ASSERT_EQ(client_->Open(2), 0u);
    ASSERT_EQ(client_->QuerySkus(u"3113"), 0u);
    ASSERT_EQ(client_->QueryLinks(u"311309", u"English"), 0u);
    EXPECT_TRUE(pauses_.empty()) << "nothing was refused, so nothing was asked twice";

    const auto requests = sim_->Requests();
    ASSERT_EQ(requests.size(), 6u);
    for (const auto& r : requests) EXPECT_EQ(r.verdict, "accepted") << r.kind << " " << r.target;
    const std::string page = "https://" + sim_->SiteHost() + "/en-us/software-download/windows11";
    const std::string session = client_->SessionId();
    const std::string instance = "560dc9f3-1aa5-4a2f-b63c-9e18f8d0e175";

    EXPECT_EQ(requests[0].target, "/en-us/software-download/windows11");
    const SimRequest& tags = requests[1];
    EXPECT_EQ(tags.Header("Host"), sim_->TagHost());
    EXPECT_EQ(tags.Query("org_id"), "y6jn8c31");
    EXPECT_EQ(tags.Query("session_id"), session);

    const SimRequest& script = requests[2];
    EXPECT_EQ(script.Header("Host"), sim_->CheckHost());
    EXPECT_EQ(script.Path(), "/mdt.js");
    EXPECT_EQ(script.Query("instanceId"), instance);
    EXPECT_EQ(script.Query("PageId"), "si");
    EXPECT_EQ(script.Query("session_id"), session);
    const SimRequest& check = requests[3];
    EXPECT_EQ(check.Path(), "/");
    EXPECT_EQ(check.Query("CustomerId"), instance);
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const auto mdt = std::chrono::milliseconds(std::stoll(check.Query("mdt").value_or("0")));
    EXPECT_LT(now - mdt, std::chrono::minutes(5)) << "epoch milliseconds of the request";

    for (const SimRequest* r : {&script, &check, &requests[4], &requests[5]}) {
        EXPECT_EQ(r->Header("Referer"), page) << r->kind;
        EXPECT_FALSE(r->Header("Origin").has_value()) << r->kind;
    }
    const SimRequest& skus = requests[4];
    EXPECT_EQ(skus.Path(), "/software-download-connector/api/getskuinformationbyproductedition");
    EXPECT_EQ(skus.Header("Host"), sim_->SiteHost());
    EXPECT_EQ(skus.Query("profile"), "606624d44113");
    EXPECT_EQ(skus.Query("ProductEditionId"), "3113");
    EXPECT_EQ(skus.Query("SKU"), "undefined");
    EXPECT_EQ(skus.Query("friendlyFileName"), "undefined");
    EXPECT_EQ(skus.Query("Locale"), "en-US");
    EXPECT_EQ(skus.Query("sessionID"), session);
    const SimRequest& links = requests[5];
    EXPECT_EQ(links.Path(), "/software-download-connector/api/GetProductDownloadLinksBySku");
    EXPECT_EQ(links.Query("productEditionId"), "undefined");
    EXPECT_EQ(links.Query("SKU"), "311309");
    EXPECT_EQ(links.Query("Locale"), "en-US");
    EXPECT_EQ(links.Query("sessionID"), session);
}

TEST_P(ConnectorFlowTest, TheSiteNoLongerOffersWindows81) {
    ASSERT_EQ(client_->Open(0), 0u);
    uint32_t count = 9;
    EXPECT_EQ(client_->GetEditions(nullptr, count), 0u);
    EXPECT_EQ(count, 0u);
}

TEST_P(ConnectorFlowTest, ARefusalKeepsTheSitesTextAfterOneRetry) {
    // Without the registration the site refuses; the client asks once more after the pause.
    Settings settings = sim_->ClientSettings();
    settings.tagHost = testsupport::kClosedLoopbackHost;
    const auto client = MakeClient(settings);
    ASSERT_EQ(client->Open(2), 0u);
    EXPECT_EQ(MessageIndexOf(client->QuerySkus(u"3113")), kMsgInvalidData);
    EXPECT_EQ(client->SiteRefusal(), "Sentinel marked this request as rejected.");
    EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(2000)}));
    uint32_t count = 7;
    EXPECT_EQ(client->GetSkus(nullptr, count), 0u);
    EXPECT_EQ(count, 0u);
    std::vector<std::string> verdicts;
    for (const auto& r : sim_->Requests())
        if (r.kind == "skus") verdicts.push_back(r.verdict);
    EXPECT_EQ(verdicts, (std::vector<std::string>(2, "refused: session not registered")));
}

TEST_P(ConnectorFlowTest, LinksOnlyForTheLanguageListLastFetchedInTheSession) {
    ASSERT_EQ(client_->Open(2), 0u);
    EXPECT_EQ(MessageIndexOf(client_->QueryLinks(u"311309", u"English")), kMsgInvalidData) << "no list yet";
    EXPECT_EQ(client_->SiteRefusal(), "Sentinel marked this request as rejected.");
    ASSERT_EQ(client_->QuerySkus(u"3131"), 0u);
    EXPECT_EQ(MessageIndexOf(client_->QueryLinks(u"311309", u"English")), kMsgInvalidData)
        << "a SKU of another edition";
    ASSERT_EQ(client_->QuerySkus(u"3113"), 0u);
    EXPECT_EQ(client_->QueryLinks(u"311309", u"English"), 0u);
    EXPECT_TRUE(pauses_.empty()) << "link queries are not retried";
}

TEST_P(ConnectorFlowTest, TheLocaleGoesWithItsRegionInCapitals) {
    testsupport::SetVariable("LC_ALL", "fr_CA.UTF-8");
    ASSERT_EQ(client_->Open(1), 0u);
    ASSERT_EQ(client_->QuerySkus(u"2618"), 0u);
    const auto skus = sim_->Requests().back();
    EXPECT_EQ(skus.Query("Locale"), "fr-CA");
    EXPECT_EQ(skus.Header("Referer"),
              "https://" + sim_->SiteHost() + "/fr-ca/software-download/windows10ISO");
    const auto records = Fetch(*client_, &CDownlaodWinISO::GetSkus);
    const auto preferred = std::ranges::find_if(records, [](const SkuRecord& r) { return r.preferred; });
    ASSERT_NE(preferred, records.end());
    EXPECT_EQ(Narrow(preferred->language), "French");
}

// A face's wording that shows what went through it: "<text>".
const char* Bracketed(const char* english) {
    static std::set<std::string> worded;  // the texts stay where they are while the set grows
    return worded.insert("<" + std::string(english) + ">").first->c_str();
}

TEST_P(ConnectorFlowTest, FailureNotesSayWhatTheRoadMetInTheFacesWords) {
    SiteRoad road(sim_->ClientSettings());
    EXPECT_EQ(FailureNoteOf(road, AsWritten).lead, "") << "nothing walked yet";
    EXPECT_EQ(MessageIndexOf(road.LoadEditions(0)), kMsgInvalidData);
    EXPECT_EQ(FailureNoteOf(road, AsWritten).lead, "The site offers no image for Windows 8.1.");
    const FailureNote noImage = FailureNoteOf(road, Bracketed);
    EXPECT_EQ(noImage.lead, "<The site offers no image for <Windows 8.1>.>") << "the name is worded too";
    EXPECT_EQ(noImage.siteWords, "");
    ASSERT_EQ(road.LoadEditions(2), 0u);
    EXPECT_EQ(FailureNoteOf(road, AsWritten).lead, "") << "the page of Windows 11 lists editions";

    // Without the registration the site refuses the languages (after the client's one retry).
    Settings settings = sim_->ClientSettings();
    settings.tagHost = testsupport::kClosedLoopbackHost;
    SiteRoad refused(settings);
    ASSERT_EQ(refused.LoadEditions(2), 0u);
    EXPECT_EQ(MessageIndexOf(refused.LoadLanguages(0)), kMsgInvalidData);
    const FailureNote note = FailureNoteOf(refused, Bracketed);
    EXPECT_EQ(note.lead, "<The site refused the request:>");
    EXPECT_EQ(note.siteWords, "Sentinel marked this request as rejected.")
        << "the site's words as it gave them";
}

INSTANTIATE_TEST_SUITE_P(Sites, SiteRoadTest, ::testing::Values(kConnector, kContentInclude),
                         [](const auto& row) { return std::string(row.param); });
INSTANTIATE_TEST_SUITE_P(Sites, ContentIncludeFlowTest, ::testing::Values(kContentInclude),
                         [](const auto& row) { return std::string(row.param); });
INSTANTIATE_TEST_SUITE_P(Sites, ConnectorFlowTest, ::testing::Values(kConnector),
                         [](const auto& row) { return std::string(row.param); });

// ---- Faults of the site, each in a simulator of its own ---------------------------------------------

enum Step { kOpen, kSkus, kLinks };
struct FaultCase {
    const char* name;
    const char* api;
    const char* fault;
    const char* on;
    Step failingStep;
    uint16_t index;  // of the failing step; 0: the road goes through
    uint32_t count;  // records the failing (or last) step lists on success
    uint32_t retries = 0;
};
const FaultCase kFaultCases[] = {
    {"content_include_empty_page", kContentInclude, "empty", "product", kOpen, kMsgInvalidData, 0},
    {"content_include_bom_only_page", kContentInclude, "bom-only", "product", kOpen, kMsgInvalidData, 0},
    {"content_include_nul_page", kContentInclude, "nul", "product", kOpen, kMsgInvalidData, 0},
    {"content_include_bom_page", kContentInclude, "bom", "product", kOpen, 0, 2},
    {"content_include_redirected_page", kContentInclude, "redirect", "product", kOpen, 0, 2},
    {"content_include_page_404", kContentInclude, "status404", "product", kOpen, 0, 2},
    {"content_include_empty_skus", kContentInclude, "empty", "skus", kSkus, kMsgInvalidData, 0},
    {"content_include_bom_only_skus", kContentInclude, "bom-only", "skus", kSkus, kMsgInvalidData, 0},
    {"content_include_refused_skus", kContentInclude, "refuse", "skus", kSkus, 0, 0},
    {"content_include_bom_skus", kContentInclude, "bom", "skus", kSkus, 0, 38},
    {"content_include_empty_links", kContentInclude, "empty", "links", kLinks, kMsgInvalidData, 0},
    {"content_include_nul_links", kContentInclude, "nul", "links", kLinks, kMsgInvalidData, 0},
    {"content_include_refused_links", kContentInclude, "refuse", "links", kLinks, 0, 0},
    {"content_include_empty_tags", kContentInclude, "empty", "tags", kLinks, 0, 1},
    {"connector_empty_page", kConnector, "empty", "product", kOpen, kMsgInvalidData, 0},
    {"connector_bom_page", kConnector, "bom", "product", kOpen, 0, 2},
    {"connector_empty_skus", kConnector, "empty", "skus", kSkus, kMsgInvalidData, 0},
    {"connector_bom_only_skus", kConnector, "bom-only", "skus", kSkus, kMsgInvalidData, 0},
    {"connector_bom_skus", kConnector, "bom", "skus", kSkus, 0, 38},
    {"connector_refused_skus", kConnector, "refuse", "skus", kSkus, kMsgInvalidData, 0, 1},
    {"connector_skus_refused_once", kConnector, "refuse-once", "skus", kSkus, 0, 38, 1},
    {"connector_skus_of_wrong_types", kConnector, "wrong-type", "skus", kSkus, kMsgInvalidData, 0},
    {"connector_skus_404", kConnector, "status404", "skus", kSkus, 0, 38},
    {"connector_empty_links", kConnector, "empty", "links", kLinks, kMsgInvalidData, 0},
    {"connector_nul_links", kConnector, "nul", "links", kLinks, kMsgInvalidData, 0},
    {"connector_refused_links", kConnector, "refuse", "links", kLinks, kMsgInvalidData, 0},
    {"connector_links_of_wrong_types", kConnector, "wrong-type", "links", kLinks, kMsgInvalidData, 0},
    {"connector_redirected_links", kConnector, "redirect", "links", kLinks, 0, 1},
    {"connector_empty_tags", kConnector, "empty", "tags", kLinks, 0, 1},
    // Without the check script's tokens the check step can't be passed: the site refuses.
    {"connector_empty_check_script", kConnector, "empty", "check-script", kSkus, kMsgInvalidData, 0, 1},
    {"connector_check_404", kConnector, "status404", "check", kLinks, 0, 1},
    // The refusal inside the validation container, beside an empty list.
    {"connector_skus_refused_in_container", kConnector, "refuse-container", "skus", kSkus, kMsgInvalidData, 0,
     1},
    {"connector_links_refused_in_container", kConnector, "refuse-container", "links", kLinks, kMsgInvalidData,
     0},
};

// The case's name stands for it in test names and messages.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class SiteFaults : public ::testing::TestWithParam<FaultCase> {
  protected:
    static void SetUpTestSuite() {
        certDir_ = new testsupport::TempDir();
        certificates_ = testsupport::MakeCertificates(certDir_->path());
    }
    static void TearDownTestSuite() {
        delete certDir_;
        certDir_ = nullptr;
    }
    static testsupport::TempDir* certDir_;
    static testsupport::Certificates certificates_;
};
testsupport::TempDir* SiteFaults::certDir_ = nullptr;
testsupport::Certificates SiteFaults::certificates_;

TEST_P(SiteFaults, GiveTheirCodes) {
    const FaultCase& c = GetParam();
    testsupport::SetVariable("LC_ALL", "en_US.UTF-8");
    SiteSimulator sim({.api = c.api, .fault = c.fault, .faultOn = c.on, .certificates = certificates_});
    sim.ExportEnvironment();  // the proxy exemptions for loopback
    ForgetSharedCookies();
    uint32_t retries = 0;
    CDownlaodWinISO client(sim.ClientSettings(), {},
                           {.pause = [&retries](std::chrono::milliseconds) { ++retries; }});
    nRet r = client.Open(2);
    uint32_t count = 0;
    const auto expect = [&](nRet result, auto get) {
        EXPECT_EQ(MessageIndexOf(result), c.index);
        EXPECT_EQ(retries, c.retries);
        if (c.index == 0) {
            EXPECT_EQ((client.*get)(nullptr, count), 0u);
            EXPECT_EQ(count, c.count);
        }
        if (std::string(c.api) == kConnector) {
            // The site's words stay only with a query it refused (also after a skipped check).
            const bool refused = c.index != 0 && (std::string(c.fault).starts_with("refuse") ||
                                                  std::string(c.on) == "check-script");
            EXPECT_EQ(client.SiteRefusal().empty(), !refused) << client.SiteRefusal();
        }
    };
    if (c.failingStep == kOpen) {
        EXPECT_EQ(client.IsOpen(), c.index == 0);
        return expect(r, &CDownlaodWinISO::GetEditions);
    }
    ASSERT_EQ(r, 0u);
    r = client.QuerySkus(u"3113");
    if (c.failingStep == kSkus) return expect(r, &CDownlaodWinISO::GetSkus);
    ASSERT_EQ(r, 0u);
    expect(client.QueryLinks(u"311309", u"English"), &CDownlaodWinISO::GetLinks);
}

INSTANTIATE_TEST_SUITE_P(Sites, SiteFaults, ::testing::ValuesIn(kFaultCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
