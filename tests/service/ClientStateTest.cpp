// The client object without a site: the closed state, the two-call protocol's refusals and the
// identifiers an Open makes.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <set>

#include "service/DownlaodWinISO.h"

namespace {

TEST(CDownlaodWinISO, ClosedClientRefusesEveryListOperation) {
    CDownlaodWinISO client;
    EXPECT_FALSE(client.IsOpen());
    uint32_t count = 5;
    EXPECT_EQ(MessageIndexOf(client.GetEditions(nullptr, count)), kMsgNotInitialized);
    EXPECT_EQ(MessageIndexOf(client.GetSkus(nullptr, count)), kMsgNotInitialized);
    EXPECT_EQ(MessageIndexOf(client.GetLinks(nullptr, count)), kMsgNotInitialized);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(MessageIndexOf(client.QuerySkus(u"3113")), kMsgNotInitialized);
    EXPECT_EQ(MessageIndexOf(client.QueryLinks(u"1", u"English")), kMsgNotInitialized);
    EXPECT_EQ(client.Reset(), 0u);
}

TEST(CDownlaodWinISO, OpenOfAnUnknownVersionLeavesTheClientClosed) {
    CDownlaodWinISO client;
    for (const int32_t version : {-1, 4}) {
        EXPECT_EQ(MessageIndexOf(client.Open(version)), kMsgInvalidParameter);
        EXPECT_FALSE(client.IsOpen());
        EXPECT_EQ(client.VersionIndex(), 0);
    }
}

TEST(CDownlaodWinISO, FailedOpenLeavesEverythingCleared) {
    // Nothing listens on port 1 of the loopback interface: the product page cannot be sent.
    CDownlaodWinISO client({.siteHost = "127.0.0.1:1"});
    EXPECT_EQ(MessageIndexOf(client.Open(2)), kMsgNetworkSend);
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(client.VersionIndex(), 0);
    EXPECT_STREQ(client.SiteLocale(), "");
    EXPECT_STREQ(client.SessionId(), "");
    EXPECT_STREQ(client.RequestId(), "");
    uint32_t count = 0;
    EXPECT_EQ(MessageIndexOf(client.GetEditions(nullptr, count)), kMsgNotInitialized);
}

TEST(RandomDistinctString, GivesDistinctAlphanumerics) {
    for (const size_t n : {0u, 1u, 12u, 62u}) {
        const std::string text = RandomDistinctString(n);
        ASSERT_EQ(text.size(), n);
        EXPECT_EQ(std::set<char>(text.begin(), text.end()).size(), n);
        EXPECT_TRUE(std::regex_match(text, std::regex("[0-9A-Za-z]*")));
    }
    EXPECT_EQ(RandomDistinctString(63), "");
}

TEST(RandomDistinctString, IsTheSameWithinOneSecond) {
    // Only meaningful when both calls fall into the same second; retried until they do.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const std::string a = RandomDistinctString(12), b = RandomDistinctString(12);
        if (std::time(nullptr) != before) continue;
        EXPECT_EQ(a, b);
        return;
    }
    FAIL() << "no two calls within one second";
}

}  // namespace
