// One web request against the site simulator on loopback: the connection follows the URL, the
// header set of each kind goes out as it should, and every way a transfer can fail has its code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "service/SharedCookies.h"
#include "service/WebRequest.h"
#include "tests/support/SiteSimulator.h"

namespace {

using testsupport::SimRequest;
using testsupport::SiteSimulator;
using testsupport::SiteSimulatorOptions;

using namespace nimbrel;

// A GET with the header set of `kind`, as the site's client sends it.
nRet GetWith(const Settings& settings, const std::string& url, std::string& response,
             int32_t kind = kRequestProductPage, int32_t version = 2, const WebSeams& seams = {}) {
    const auto headers = RequestHeaderLines(kind, version, "|abcde.fghij", settings.siteHost);
    EXPECT_TRUE(headers.has_value());
    return headers ? nimbrel::Get(url, *headers, response, settings, seams)
                   : MakeResult(__LINE__, kMsgInvalidParameter, 0);
}

class WebRequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_.ExportEnvironment();  // the proxy exemptions for loopback
        ForgetSharedCookies();
    }
    nRet Get(const std::string& url, std::string& response, int32_t kind = kRequestProductPage,
             int32_t version = 2) const {
        return GetWith(sim_.ClientSettings(), url, response, kind, version);
    }
    std::string Site(const std::string& path) const { return "https://" + sim_.SiteHost() + path; }

    SiteSimulator sim_;
};

TEST_F(WebRequestTest, HttpsUrlGoesOverVerifiedTlsToTheUrlsPort) {
    std::string page;
    ASSERT_EQ(Get(Site("/en-us/software-download/windows11"), page), 0u);
    EXPECT_NE(page.find("<option value=\"3113\">"), std::string::npos);
    const auto requests = sim_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].tls);
    EXPECT_EQ(requests[0].target, "/en-us/software-download/windows11");
    EXPECT_EQ(requests[0].Header("Host"), sim_.SiteHost());
    EXPECT_EQ(requests[0].Header("User-Agent"), kUserAgent);
}

TEST_F(WebRequestTest, HeaderSetsByKindGoOutExactlyInOrder) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        int32_t kind;
        Names headers;
    };
    const Case cases[] = {
        {"product page",
         kRequestProductPage,
         {"Host", "User-Agent", "sec-ch-ua-mobile", "sec-ch-ua-platform"}},
        {"tag service",
         kRequestTagService,
         {"Host", "User-Agent", "Referer", "sec-ch-ua-mobile", "sec-ch-ua-platform"}},
        {"content API",
         kRequestContentApi,
         {"Host", "User-Agent", "Request-Context", "Request-Id", "Origin", "Referer", "sec-ch-ua-mobile",
          "sec-ch-ua-platform"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.ClearRecord();
        std::string body;
        ASSERT_EQ(Get(Site("/en-us/software-download/windows10ISO"), body, c.kind, 1), 0u);
        const auto requests = sim_.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].HeaderNames(), c.headers);
        EXPECT_EQ(requests[0].Header("sec-ch-ua-platform"), "\"Android\"");
        if (c.kind == kRequestTagService) {
            EXPECT_EQ(requests[0].Header("Referer"), "https://" + sim_.SiteHost() + "/");
        }
        if (c.kind == kRequestContentApi) {
            EXPECT_EQ(requests[0].Header("Referer"),
                      "https://" + sim_.SiteHost() + "/software-download/windows10ISO/");
            EXPECT_EQ(requests[0].Header("Origin"), "https://" + sim_.SiteHost());
            EXPECT_EQ(requests[0].Header("Request-Id"), "|abcde.fghij");
        }
    }
}

TEST_F(WebRequestTest, SpacesAreRemovedAndAHostWithoutPathAsksForTheRoot) {
    std::string body;
    Get(Site("/en-us/software-download/windows11?language=English International"), body);
    Get("https://" + sim_.SiteHost(), body);
    const auto requests = sim_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/en-us/software-download/windows11?language=EnglishInternational");
    EXPECT_EQ(requests[1].target, "/");
}

TEST_F(WebRequestTest, PlainUrlStaysPlainOnTheUrlsPort) {
    const std::string plain = "http://127.0.0.1:" + std::to_string(sim_.port());
    std::string body;
    ASSERT_EQ(Get(plain + "/tags?org_id=e7vz2e94&session_id=s", body, kRequestTagService), 0u);
    ASSERT_EQ(Get(plain + "/en-us/software-download/windows11", body), 0u);
    EXPECT_NE(body.find("3113"), std::string::npos);
    const auto requests = sim_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].tls);
    EXPECT_FALSE(requests[1].tls);
}

TEST_F(WebRequestTest, ErrorStatusStillGivesTheBody) {
    std::string body;
    ASSERT_EQ(Get(Site("/en-us/no-such-page"), body), 0u);
    EXPECT_NE(body.find("Not found"), std::string::npos);
}

TEST_F(WebRequestTest, CookieGoesOnlyToItsHost) {
    ASSERT_TRUE(StoreSharedCookie(sim_.SiteHost(), "auth", ""));
    std::string body;
    Get(Site("/en-us/software-download/windows11"), body);
    Get("https://" + sim_.TagHost() + "/tags?org_id=e7vz2e94&session_id=s", body, kRequestTagService);
    const auto requests = sim_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Cookie"), "auth=");
    EXPECT_FALSE(requests[1].Header("Cookie").has_value());
}

TEST_F(WebRequestTest, CookiesTheSiteSetsAreKept) {
    // The simulator sets none; a cookie stored from another thread's handle is seen by a new one.
    std::thread([&] { StoreSharedCookie(sim_.SiteHost(), "MUID", "42"); }).join();
    std::string body;
    Get(Site("/en-us/software-download/windows11"), body);
    EXPECT_EQ(sim_.Requests().at(0).Header("Cookie"), "MUID=42");
    EXPECT_EQ(SharedCookieLines().size(), 1u);
}

TEST_F(WebRequestTest, ProxyFromTheEnvironmentIsUsed) {
    // The simulator stands in for the proxy: a proxied request names the absolute URL.
    testsupport::SetVariable("http_proxy", "http://127.0.0.1:" + std::to_string(sim_.port()));
    testsupport::UnsetVariable("no_proxy");
    testsupport::UnsetVariable("NO_PROXY");
    std::string body;
    const nRet r = Get("http://site.invalid/en-us/software-download/windows11", body);
    testsupport::UnsetVariable("http_proxy");
    sim_.ExportEnvironment();
    ASSERT_EQ(r, 0u);
    EXPECT_EQ(sim_.Requests().at(0).target, "http://site.invalid/en-us/software-download/windows11");
}

// ---- Bodies the site may send ------------------------------------------------------------------

// One simulator per row, each row a test of its own (they run in parallel); the certificates are
// made once per test program.
const testsupport::Certificates& SharedCertificates() {
    static const testsupport::TempDir dir;
    static const testsupport::Certificates certificates = testsupport::MakeCertificates(dir.path());
    return certificates;
}

struct BodyCase {
    const char* fault;
    bool hasOptions;
    bool startsWithBom;
};

void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.fault;
}

class WebRequestBodies : public ::testing::TestWithParam<BodyCase> {};

TEST_P(WebRequestBodies, AreReturnedAsNulTerminatedText) {
    const BodyCase& c = GetParam();
    SiteSimulator sim({.fault = c.fault, .certificates = SharedCertificates()});
    sim.ExportEnvironment();
    std::string body;
    ASSERT_EQ(GetWith(sim.ClientSettings(),
                      "https://" + sim.SiteHost() + "/en-us/software-download/windows11", body),
              0u);
    EXPECT_EQ(body.find("<option value=\"3113\">") != std::string::npos, c.hasOptions);
    EXPECT_EQ(body.starts_with("\xEF\xBB\xBF"), c.startsWithBom);
    if (std::string_view(c.fault) == "redirect") {
        const auto requests = sim.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].Path(), "/moved/en-us/software-download/windows11");
        EXPECT_TRUE(requests[1].tls);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, WebRequestBodies,
                         ::testing::Values(BodyCase{"empty", false, false}, BodyCase{"bom", true, true},
                                           BodyCase{"bom-only", false, true}, BodyCase{"nul", false, false},
                                           BodyCase{"redirect", true, false},
                                           BodyCase{"status404", true, false}),
                         [](const ::testing::TestParamInfo<BodyCase>& row) {
                             std::string name = row.param.fault;
                             std::erase(name, '-');
                             return name;
                         });

// ---- Failures ----------------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    const char* fault;
    bool trustCa;
    size_t requestsSeen;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class WebRequestFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WebRequestFailures, EndInNetworkSendFailure) {
    const FailureCase& c = GetParam();
    const WebSeams seams{.noDataTimeout = std::chrono::seconds(1)};
    SiteSimulator sim({.fault = c.fault, .certificates = SharedCertificates()});
    sim.ExportEnvironment();
    Settings settings = sim.ClientSettings();
    if (!c.trustCa) settings.caFile.reset();
    std::string body = "stale";
    const nRet r = GetWith(settings, "https://" + sim.SiteHost() + "/en-us/software-download/windows11", body,
                           kRequestProductPage, 2, seams);
    EXPECT_EQ(MessageIndexOf(r), kMsgNetworkSend);
    EXPECT_TRUE(body.empty());
    const auto requests = sim.Requests();
    EXPECT_EQ(requests.size(), c.requestsSeen);
    for (const auto& request : requests) EXPECT_TRUE(request.tls);
}

INSTANTIATE_TEST_SUITE_P(Transfers, WebRequestFailures,
                         ::testing::Values(FailureCase{"CertificateFromAnUnknownCa", "", false, 0},
                                           FailureCase{"RedirectFromHttpsToHttp", "redirect-http", true, 1},
                                           FailureCase{"ServerThatSendsNothing", "silent", true, 1}),
                         [](const ::testing::TestParamInfo<FailureCase>& row) {
                             return std::string(row.param.name);
                         });

TEST(WebRequestUnreachable, NothingListeningIsANetworkSendFailure) {
    std::string body;
    const nRet r = GetWith({}, std::string("https://") + testsupport::kClosedLoopbackHost + "/x", body);
    EXPECT_EQ(MessageIndexOf(r), kMsgNetworkSend);
    EXPECT_NE(SystemErrorOf(r), 0u);  // the socket's errno (connection refused)
}

}  // namespace

// ---- Bounded replies, trust and kept connections ------------------------------------------------

namespace {

TEST(WebRequestLimits, EndlessReplyFailsAtTheCapAndTheNextRequestWorks) {
    const testsupport::TempDir certDir;
    const auto certificates = testsupport::MakeCertificates(certDir.path());
    // The older site, whose tag service takes the org id below.
    SiteSimulator sim(
        {.api = "contentinclude", .fault = "endless", .faultOn = "product", .certificates = certificates});
    sim.ExportEnvironment();  // the proxy exemptions for loopback
    const std::string page = "https://" + sim.SiteHost() + "/en-us/software-download/windows11";
    for (const size_t limit : {size_t{1} << 20, WebSeams{}.replyLimit}) {
        SCOPED_TRACE(limit);
        std::string body = "stale";
        const nRet r =
            GetWith(sim.ClientSettings(), page, body, kRequestProductPage, 2, WebSeams{.replyLimit = limit});
        EXPECT_EQ(MessageIndexOf(r), kMsgInvalidData);
        EXPECT_TRUE(body.empty());
    }
    EXPECT_EQ(WebSeams{}.replyLimit, size_t{8} << 20);
    // A reply under the cap on the same server is read whole.
    std::string tag;
    EXPECT_EQ(GetWith(sim.ClientSettings(), "https://" + sim.TagHost() + "/tags?org_id=e7vz2e94&session_id=s",
                      tag, kRequestTagService),
              0u);
    EXPECT_FALSE(tag.empty());
}

TEST(WebRequestTrust, UnreadableCaFileLeavesTheSystemStoreInForce) {
    SiteSimulator sim;
    sim.ExportEnvironment();
    // The simulator's CA stands in for the system's store; the configured extra file is missing.
    Settings settings = sim.ClientSettings();
    settings.caFile = (sim.certificates().ca.parent_path() / "missing-ca.pem").string();
    std::string body;
    nRet r = 0;
    {
        const testsupport::SystemTrust trust(sim.certificates().ca);
        if (!trust.inForce()) GTEST_SKIP() << "the system's trust store takes no certificate here (Wine)";
        r = GetWith(settings, "https://" + sim.SiteHost() + "/en-us/software-download/windows11", body);
    }
    EXPECT_EQ(r, 0u);
    EXPECT_NE(body.find("3113"), std::string::npos);
}

TEST(WebRequestConnections, RequestsToOneHostShareOneConnection) {
    SiteSimulator sim;
    sim.ExportEnvironment();
    const Settings settings = sim.ClientSettings();
    std::string body;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(GetWith(settings, "https://" + sim.SiteHost() + "/en-us/software-download/windows11", body),
                  0u);
        ASSERT_EQ(GetWith(settings, "https://" + sim.TagHost() + "/tags?org_id=e7vz2e94&session_id=s", body,
                          kRequestTagService),
                  0u);
    }
    const auto requests = sim.Requests();
    ASSERT_EQ(requests.size(), 6u);
    for (size_t i = 2; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].connection, requests[i % 2].connection);
    EXPECT_NE(requests[0].connection, requests[1].connection);  // two hosts, two connections
}

}  // namespace
