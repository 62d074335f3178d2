// Requests from several threads at once share the one cookie store; libcurl reaches it through
// our lock callbacks, which ThreadSanitizer watches in the tsan pass.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "service/SharedCookies.h"
#include "service/WebRequest.h"
#include "tests/support/SiteSimulator.h"

namespace {

using namespace nimbrel;

TEST(SharedCookies, ConcurrentRequestsAllCarryTheCookie) {
    testsupport::SiteSimulator sim;
    sim.ExportEnvironment();
    ForgetSharedCookies();
    ASSERT_TRUE(StoreSharedCookie(sim.SiteHost(), "auth", ""));

    constexpr int kThreads = 4, kRequestsEach = 5;
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRequestsEach; ++i) {
                // Each thread also adds cookies of its own while the others read the store.
                StoreSharedCookie(sim.SiteHost(), "t" + std::to_string(t), std::to_string(i));
                std::string body;
                const nRet r = Get("https://" + sim.SiteHost() + "/en-us/software-download/windows11",
                                   *RequestHeaderLines(kRequestProductPage, 2, "", sim.SiteHost()), body,
                                   sim.ClientSettings());
                if (r == 0 && !body.empty()) ++succeeded;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(succeeded.load(), kThreads * kRequestsEach);
    const auto requests = sim.Requests();
    ASSERT_EQ(requests.size(), static_cast<size_t>(kThreads * kRequestsEach));
    for (const auto& request : requests) {
        const auto cookie = request.Header("Cookie");
        ASSERT_TRUE(cookie.has_value());
        EXPECT_NE(cookie->find("auth="), std::string::npos);
    }
    EXPECT_EQ(SharedCookieLines().size(), 1u + kThreads);
}

}  // namespace
