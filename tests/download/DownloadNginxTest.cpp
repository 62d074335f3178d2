// The engine against a real server: nginx over TLS with a throw-away certificate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "download/DownloadFile.h"
#include "tests/download/DownloadTestSupport.h"
#include "tests/support/Nginx.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace downloadtest;
using testsupport::fs::path;

// /r1 .. /r8 redirect one to the next, 301 and 302 in turn; /r8 leads to the file.
std::string RedirectChain() {
    std::ostringstream config;
    for (int i = 1; i <= 8; ++i) {
        const std::string next = i < 8 ? "/r" + std::to_string(i + 1) : "/file.bin";
        config << "location = /r" << i << " { return " << (i % 2 == 1 ? 301 : 302) << " " << next << "; }\n";
    }
    return config.str();
}

class DownloadNginxTest : public ::testing::Test {
  protected:
    void Start(bool trustTheServer = true) {
        testsupport::NginxOptions options;
        options.serverConfig = RedirectChain();
        options.errorLogLevel = "info";
        nginx_ = std::make_unique<testsupport::Nginx>(root_.path(), options);
        if (trustTheServer) options_.extraCaFile = nginx_->caFile().string();
    }

    nRet Download(const std::string& urlPath) {
        CDownloadFile job(options_, seams_);
        job.SetCallback(&ProgressRecorder::Callback, &recorder_);
        return job.Download(U16(target_).c_str(), U16(nginx_->Url(urlPath)).c_str(), 0, 0,
                            u"Mozilla/5.0 (compatible)");
    }
    // Byte-identical, and the last report was 100 %.
    void ExpectIdentical() {
        EXPECT_EQ(testsupport::Sha256(target_), testsupport::Sha256(root_ / "file.bin"));
        ASSERT_FALSE(recorder_.reports().empty());
        EXPECT_EQ(recorder_.reports().back().percent, 100u);
    }
    // The first bytes of the ranged requests nginx answered ("bytes=<first>-<last>"), from log line
    // `from` on.
    std::set<int64_t> RangeStarts(size_t from = 0) const {
        std::set<int64_t> starts;
        const auto log = nginx_->AccessLog();
        for (size_t i = from; i < log.size(); ++i) {
            const std::string& line = log[i];
            const auto at = line.find("bytes=");
            if (line.starts_with("GET ") && at != std::string::npos)
                starts.insert(std::stoll(line.substr(at + 6)));
        }
        return starts;
    }

    testsupport::TempDir root_, out_;
    path target_ = out_ / "target.iso";
    ProgressRecorder recorder_;
    DownloadOptions options_;
    DownloadSeams seams_ = FastSeams();
    std::unique_ptr<testsupport::Nginx> nginx_;
};

TEST_F(DownloadNginxTest, ByteIdenticalWhateverTheSize) {
    struct Case {
        const char* name;
        int64_t size;
        std::set<int64_t> segmentStarts;  // the first request of each ranged segment
    };
    const Case kCases[] = {
        {"one byte", 1, {}},
        {"16 MiB, one unranged segment", 16 * kMiB, {}},
        {"16 MiB + 1, two segments", 16 * kMiB + 1, {0, 8388608}},
    };
    Start();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteRandomFile(root_ / "file.bin", static_cast<uint64_t>(c.size), 11);
        const size_t logBefore = nginx_->AccessLog().size();
        ASSERT_EQ(Download("/file.bin"), 0u);
        ExpectIdentical();
        const auto starts = RangeStarts(logBefore);
        for (const int64_t start : c.segmentStarts) EXPECT_TRUE(starts.count(start)) << start;
        if (c.segmentStarts.empty()) {
            EXPECT_TRUE(starts.empty());
        }
        // nginx's log: the size probe, the range probe when there is more than one segment, the requests.
        EXPECT_GT(nginx_->AccessLog().size(), logBefore);
        recorder_ = ProgressRecorder();
    }
}

// The connection numbers nginx logged, by the request line's method and whether it named a range.
struct LoggedRequest {
    std::string method;
    bool ranged;
    std::string connection;
};
std::vector<LoggedRequest> LoggedRequests(const std::vector<std::string>& log) {
    std::vector<LoggedRequest> requests;
    for (const auto& line : log) {
        std::istringstream fields(line);
        std::string method, uri, status, range, connection;
        fields >> method >> uri >> status >> range >> connection;
        requests.push_back({method, range != "-", connection});
    }
    return requests;
}

// Several hundred MiB: twenty segments, the last one longer by the remainder.
TEST_F(DownloadNginxTest, ALargeFileInTwentySegments) {
    constexpr int64_t kSize = 19 * 16 * kMiB + kMiB + 7;
    testsupport::WriteRandomFile(root_ / "file.bin", kSize, 12);
    Start();
    ASSERT_EQ(Download("/file.bin"), 0u);
    ExpectIdentical();
    const auto starts = RangeStarts();
    constexpr int64_t kSegment = kSize / 20;
    for (int64_t j = 0; j < 20; ++j) EXPECT_TRUE(starts.count(j * kSegment)) << "segment " << j;

    // The range probe's connection stays open for a segment: one handshake fewer. The size probe's
    // GET leaves its body unread, so its connection carries nothing else.
    const auto requests = LoggedRequests(nginx_->AccessLog());
    ASSERT_EQ(requests.size(), 22u);
    ASSERT_EQ(requests[0].method, "GET");
    ASSERT_EQ(requests[1].method, "HEAD");
    std::map<std::string, int> perConnection;
    for (const auto& request : requests) ++perConnection[request.connection];
    EXPECT_EQ(perConnection[requests[0].connection], 1);
    EXPECT_EQ(perConnection[requests[1].connection], 2);
    EXPECT_EQ(perConnection.size(), 21u);
}

TEST_F(DownloadNginxTest, RedirectChainsOfUpToSevenAreFollowed) {
    testsupport::WriteRandomFile(root_ / "file.bin", 2 * kMiB + 5, 13);
    Start();
    ASSERT_EQ(Download("/r2"), 0u);  // seven redirects
    ExpectIdentical();
    EXPECT_EQ(MessageIndexOf(Download("/r1")), kMsgNetworkSend);  // eight
}

// An image asked for over https never arrives over plain http, whoever redirects where.
TEST_F(DownloadNginxTest, ARedirectFromHttpsToHttpIsRefused) {
    testsupport::WriteRandomFile(root_ / "file.bin", 2 * kMiB, 15);
    testsupport::Nginx plain(root_.path(), {.tls = false, .serverConfig = {}, .httpConfig = {}});
    const std::string plainFile = plain.Url("/file.bin");
    testsupport::NginxOptions options;
    options.httpConfig =
        "map \"$request_method:$http_range\" $ranged_get { \"~^GET:bytes=\" 1; default 0; }\n";
    options.serverConfig = "location = /file.bin { if ($ranged_get) { return 302 " + plainFile + "; } }\n";
    for (const int status : {302, 303, 307, 308})
        options.serverConfig += "location = /down" + std::to_string(status) + " { return " +
                                std::to_string(status) + " " + plainFile + "; }\n";
    nginx_ = std::make_unique<testsupport::Nginx>(root_.path(), options);
    options_.extraCaFile = nginx_->caFile().string();

    // A refused redirect ends the download at once: a retry would wait an hour.
    seams_.backoffUnit = std::chrono::hours(1);

    for (const char* down : {"/down302", "/down303", "/down307", "/down308"}) {
        EXPECT_EQ(MessageIndexOf(WithinAMinute([&] { return Download(down); })), kMsgNetworkSend)
            << "the size probe's redirect at " << down;
        EXPECT_FALSE(testsupport::fs::exists(target_)) << "the target is untouched";
    }
    // Only the ranged segment requests are sent away: libcurl must not follow them to http.
    testsupport::WriteRandomFile(root_ / "file.bin", 17 * kMiB, 16);
    const size_t before = nginx_->AccessLog().size();
    EXPECT_EQ(MessageIndexOf(WithinAMinute([&] { return Download("/file.bin"); })), kMsgNetworkSend);
    EXPECT_TRUE(plain.AccessLog().empty()) << "nothing was fetched over plain http";
    const auto log = nginx_->AccessLog();
    const auto rangedGets = std::count_if(
        log.begin() + static_cast<std::ptrdiff_t>(before), log.end(), [](const std::string& line) {
            return line.starts_with("GET ") && line.find("bytes=") != std::string::npos;
        });
    EXPECT_LE(rangedGets, 2) << "one request per segment at most";
}

TEST_F(DownloadNginxTest, AReadOnlyTargetIsRewrittenAndStaysReadOnly) {
    testsupport::WriteRandomFile(root_ / "file.bin", 3 * kMiB, 14);
    testsupport::WriteFile(target_, "an older image");
    namespace fs = testsupport::fs;
    constexpr auto kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(target_, kReadOnly);
    Start();
    ASSERT_EQ(Download("/file.bin"), 0u);
    ExpectIdentical();
    EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all, kReadOnly);
}

TEST_F(DownloadNginxTest, AnUntrustedCertificateIsRefused) {
    testsupport::WriteRandomFile(root_ / "file.bin", 1000, 15);
    Start(/*trustTheServer=*/false);
    // No retry makes the certificate trusted: one handshake, and no back-off (it would last an hour).
    seams_.backoffUnit = std::chrono::hours(1);
    EXPECT_EQ(MessageIndexOf(WithinAMinute([&] { return Download("/file.bin"); })), kMsgNetworkSend);
    EXPECT_FALSE(testsupport::fs::exists(target_));
    // nginx logs the refused handshake when it reads the client's alert, maybe after we returned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (nginx_->TlsHandshakeFailures() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(nginx_->TlsHandshakeFailures(), 1);
}

}  // namespace
