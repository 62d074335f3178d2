// The engine against a server that misbehaves on purpose. The property that matters most: no run
// ever reports success with a file that differs from the source.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <system_error>

#include "download/DownloadFile.h"
#include "tests/download/DownloadTestSupport.h"
#include "tests/download/FaultServer.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace downloadtest;
using faultserver::Connection;
using faultserver::Head;
using faultserver::Reply;
using faultserver::ReplyIgnoringRanges;
using faultserver::Request;

constexpr size_t kTwoSegments = 16 * kMiB + 4097;  // two ranged segments of about 8 MiB
constexpr char kOldContent[] = "an earlier download";

bool IsSegmentRequest(const Request& r) {
    return r.method == "GET" && r.rangeFirst.has_value();
}

// The first half of a reply, then a TCP reset.
void SendHalfThenReset(Connection& c, const std::string& reply) {
    c.Send(std::string_view(reply).substr(0, reply.size() / 2));
    c.Reset();
}

std::string ErrorPage(int status) {
    const std::string page =
        "<html><body><h1>" + std::to_string(status) + "</h1>Try again later.</body></html>";
    return Head(status, {"Content-Type: text/html", "Content-Length: " + std::to_string(page.size())}) + page;
}

// The range asked for, answered from another offset: 4 KiB further on, or a byte earlier when
// the range is too short for that (past its end would be a 416 instead).
std::string ShiftedRange(const Request& r, std::string_view body) {
    Request shifted = r;
    const int64_t last =
        std::min<int64_t>(r.rangeLast.value_or(INT64_MAX), static_cast<int64_t>(body.size()) - 1);
    shifted.rangeFirst = *r.rangeFirst + 4096 <= last ? *r.rangeFirst + 4096 : *r.rangeFirst - 1;
    return Reply(shifted, body);
}

using Handler = std::function<void(const Request&, Connection&, std::string_view body)>;

// Back-off "seconds" of an hour: a download that retried would hang (and WithinAMinute fail it).
DownloadSeams NoPatienceForRetries() {
    DownloadSeams seams = FastSeams();
    seams.backoffUnit = std::chrono::hours(1);
    return seams;
}

class DownloadFaultTest : public ::testing::Test {
  protected:
    void Serve(Handler handler, size_t size = kTwoSegments) {
        body_ = RandomBytes(size, 7);
        server_ = std::make_unique<faultserver::Server>(
            [this, handler](const Request& r, Connection& c) { handler(r, c, body_); });
    }
    nRet Download(const DownloadSeams& seams = FastSeams(), const std::string& path = "/file") {
        CDownloadFile job({}, seams);
        job.SetCallback(&ProgressRecorder::Callback, &recorder_);
        return job.Download(U16(target_).c_str(), U16(server_->Url(path)).c_str(), 0, 0,
                            u"Mozilla/5.0 (compatible)");
    }
    // The file is the source, byte for byte, and the last report said so.
    void ExpectWhole() {
        EXPECT_TRUE(testsupport::ReadFile(target_) == body_) << "the file differs from the source";
        ASSERT_FALSE(recorder_.reports().empty());
        EXPECT_EQ(recorder_.reports().back().percent, 100u);
        EXPECT_EQ(recorder_.reports().back().written, static_cast<int64_t>(body_.size()));
    }
    std::vector<Request> SegmentRequests() const {
        std::vector<Request> gets;
        for (const auto& r : server_->Log())
            if (r.method == "GET" && r.number > 0) gets.push_back(r);
        return gets;
    }

    testsupport::TempDir dir_;
    testsupport::fs::path target_ = dir_ / "target.iso";
    std::string body_;
    ProgressRecorder recorder_;
    std::unique_ptr<faultserver::Server> server_;
};

struct Scenario {
    const char* name;
    Handler handler;
    uint16_t want;  // 0: success with a whole file
};

const Scenario kScenarios[] = {
    {"a correct server",
     [](const Request& r, Connection& c, std::string_view body) { c.Send(Reply(r, body)); }, 0},
    {"resets in the middle of every fourth body",
     [](const Request& r, Connection& c, std::string_view body) {
         if (IsSegmentRequest(r) && r.number % 4 == 0) return SendHalfThenReset(c, Reply(r, body));
         c.Send(Reply(r, body));
     },
     0},
    {"a burst of 503 error pages",
     [](const Request& r, Connection& c, std::string_view body) {
         c.Send(IsSegmentRequest(r) && r.number >= 2 && r.number < 8 ? ErrorPage(503) : Reply(r, body));
     },
     0},
    {"a burst of bodiless 503",
     [](const Request& r, Connection& c, std::string_view body) {
         c.Send(IsSegmentRequest(r) && r.number >= 2 && r.number < 8 ? Head(503, {"Content-Length: 0"})
                                                                     : Reply(r, body));
     },
     0},
    {"the whole file now and then to a range request",
     [](const Request& r, Connection& c, std::string_view body) {
         c.Send(IsSegmentRequest(r) && r.number % 3 == 0 ? ReplyIgnoringRanges(r, body) : Reply(r, body));
     },
     0},
    {"now and then a range at another offset",
     [](const Request& r, Connection& c, std::string_view body) {
         c.Send(IsSegmentRequest(r) && r.number % 3 == 0 ? ShiftedRange(r, body) : Reply(r, body));
     },
     0},
    {"a server that ignores ranges",
     [](const Request& r, Connection& c, std::string_view body) { c.Send(ReplyIgnoringRanges(r, body)); }, 0},
    {"ranges ignored and the first body reset",
     [](const Request& r, Connection& c, std::string_view body) {
         if (r.method == "GET" && r.number == 2) return SendHalfThenReset(c, ReplyIgnoringRanges(r, body));
         c.Send(ReplyIgnoringRanges(r, body));
     },
     0},
    {"ranges ignored and the first body cut short without a length",
     [](const Request& r, Connection& c, std::string_view body) {
         if (r.method == "GET" && r.number == 2)
             return c.Send(Head(200) + std::string(body.substr(0, body.size() / 3)));
         c.Send(ReplyIgnoringRanges(r, body));
     },
     0},
    {"a stall after the headers of the first range",
     [](const Request& r, Connection& c, std::string_view body) {
         const std::string reply = Reply(r, body);
         if (!IsSegmentRequest(r) || r.number != 2) return c.Send(reply);
         c.Send(std::string_view(reply).substr(0, reply.find("\r\n\r\n") + 4));
         c.StallUntilStopped();
     },
     0},
    {"always the whole file to a range request",
     [](const Request& r, Connection& c, std::string_view body) {
         c.Send(IsSegmentRequest(r) ? ReplyIgnoringRanges(r, body) : Reply(r, body));
     },
     kMsgNetworkSend},
    {"always a range at another offset",
     [](const Request& r, Connection& c, std::string_view body) {
         c.Send(IsSegmentRequest(r) ? ShiftedRange(r, body) : Reply(r, body));
     },
     kMsgNetworkSend},
    {"always 503",
     [](const Request& r, Connection& c, std::string_view body) {
         c.Send(IsSegmentRequest(r) ? ErrorPage(503) : Reply(r, body));
     },
     kMsgNetworkSend},
    {"always resets",
     [](const Request& r, Connection& c, std::string_view body) {
         if (IsSegmentRequest(r)) return SendHalfThenReset(c, Reply(r, body));
         c.Send(Reply(r, body));
     },
     kMsgNetworkSend},
};

// "a burst of 503 error pages" -> "ABurstOf503ErrorPages": a test name made of a scenario's.
std::string TestName(std::string_view text) {
    std::string name;
    bool upper = true;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}

class FaultScenarioTest : public DownloadFaultTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(FaultScenarioTest, NoRunReportsSuccessWithAFileThatDiffers) {
    Serve(GetParam().handler);
    const nRet result = Download();
    EXPECT_EQ(MessageIndexOf(result), GetParam().want);
    if (IsSuccess(result)) ExpectWhole();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultScenarioTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& row) {
                             return TestName(row.param.name);
                         });

// The size probe fails, at once or after its eight attempts: the target keeps its old content.
TEST_F(DownloadFaultTest, SizeProbeFailuresLeaveTheTargetUntouched) {
    struct Case {
        const char* name;
        Handler handler;
        int requests;
    };
    const Case kCases[] = {
        {"a loop of 307 uses up the attempts",
         [](const Request&, Connection& c, std::string_view) {
             c.Send(Head(307, {"Location: /elsewhere", "Content-Length: 0"}));
         },
         8},
        {"404", [](const Request&, Connection& c, std::string_view) { c.Send(ErrorPage(404)); }, 1},
        {"500", [](const Request&, Connection& c, std::string_view) { c.Send(ErrorPage(500)); }, 1},
        {"2xx without a length",
         [](const Request&, Connection& c, std::string_view body) { c.Send(Head(200) + std::string(body)); },
         8},
        {"2xx with a length of 0",
         [](const Request&, Connection& c, std::string_view) { c.Send(Head(200, {"Content-Length: 0"})); },
         8},
        {"a reset before the headers", [](const Request&, Connection& c, std::string_view) { c.Reset(); }, 8},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(target_, kOldContent);
        Serve(c.handler, 1000);
        EXPECT_EQ(MessageIndexOf(Download()), kMsgNetworkSend);
        EXPECT_EQ(server_->requests(), c.requests);
        EXPECT_EQ(testsupport::ReadFile(target_), kOldContent);
        server_.reset();
    }
}

// Every redirect status leads the probes to the file, as it leads the segments: content networks
// answer with 307 and 308, and a 303 names where the answer is. The size probe meets the redirect
// at /start; the range probe's HEAD is sent through one more at /file, as a network that routes
// each request anew may do. The file then comes in ranged segments from /file.
TEST_F(DownloadFaultTest, EveryRedirectStatusIsFollowedToTheFile) {
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        Serve([status](const Request& r, Connection& c, std::string_view body) {
            const auto redirect = [&](const char* to) {
                c.Send(Head(status, {std::string("Location: ") + to, "Content-Length: 0"}));
            };
            if (r.target == "/start") return redirect("/file");
            if (r.target == "/file" && r.method == "HEAD") return redirect("/mirror/file");
            if (r.target == "/file" || (r.target == "/mirror/file" && r.method == "HEAD"))
                return c.Send(Reply(r, body));
            c.Send(ErrorPage(404));
        });
        ASSERT_EQ(Download(FastSeams(), "/start"), 0u);
        ExpectWhole();
        std::set<int64_t> starts;
        for (const auto& r : server_->Log())
            if (IsSegmentRequest(r) && r.target == "/file") starts.insert(*r.rangeFirst);
        EXPECT_TRUE(starts.contains(0) && starts.contains(static_cast<int64_t>(kTwoSegments / 2)))
            << "the range probe learned that ranges are honoured: both segments ask for ranges";
        server_.reset();
        recorder_ = ProgressRecorder();
    }
}

// A failure no retry can cure ends the download at once, before the target is touched when the
// size probe meets it: one request at most, and no back-off (it would last an hour here).
struct PermanentProbeCase {
    const char* name;
    std::string (*url)(const faultserver::Server& server);
    int requests;
};

class PermanentProbeFailureTest : public DownloadFaultTest,
                                  public ::testing::WithParamInterface<PermanentProbeCase> {};

TEST_P(PermanentProbeFailureTest, EndsTheDownloadAtOnce) {
    testsupport::WriteFile(target_, kOldContent);
    Serve([](const Request& r, Connection& c, std::string_view) {
        if (r.target == "/to-ftp")
            return c.Send(Head(302, {"Location: ftp://127.0.0.1/file", "Content-Length: 0"}));
        c.Send(ErrorPage(404));
    });
    const std::string url = GetParam().url(*server_);
    CDownloadFile job({}, NoPatienceForRetries());
    const nRet result = WithinAMinute([&] {
        return job.Download(U16(target_).c_str(), U16(url).c_str(), 0, 0, u"Mozilla/5.0 (compatible)");
    });
    EXPECT_EQ(MessageIndexOf(result), kMsgNetworkSend);
    EXPECT_EQ(server_->requests(), GetParam().requests);
    EXPECT_EQ(testsupport::ReadFile(target_), kOldContent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PermanentProbeFailureTest,
    ::testing::Values(PermanentProbeCase{"AMalformedUrl",
                                         [](const faultserver::Server& s) { return s.Url("/x y.iso"); }, 0},
                      PermanentProbeCase{"AnUnsupportedProtocol",
                                         [](const faultserver::Server& s) {
                                             return "ftp" + s.Url().substr(std::string_view("http").size());
                                         },
                                         0},
                      PermanentProbeCase{"ARedirectToAnUnsupportedProtocol",
                                         [](const faultserver::Server& s) { return s.Url("/to-ftp"); }, 1},
                      PermanentProbeCase{"A404", [](const faultserver::Server& s) { return s.Url("/file"); },
                                         1}),
    [](const ::testing::TestParamInfo<PermanentProbeCase>& row) { return std::string(row.param.name); });

// The status of a segment's answer decides whether asking again can help: 4xx but 408 and 429
// can't, and end the download after one request per segment (a retry would wait an hour here);
// 408 and 429 are asked again.
struct SegmentStatusCase {
    int status;
    bool permanent;
};

class SegmentStatusTest : public DownloadFaultTest,
                          public ::testing::WithParamInterface<SegmentStatusCase> {};

TEST_P(SegmentStatusTest, OnlyAnswersThatMayChangeAreAskedAgain) {
    const int status = GetParam().status;
    // Permanent statuses on every segment request; the others only on the first three.
    Serve([status](const Request& r, Connection& c, std::string_view body) {
        c.Send(IsSegmentRequest(r) && r.number < 4 ? ErrorPage(status) : Reply(r, body));
    });
    const nRet result =
        WithinAMinute([&] { return Download(GetParam().permanent ? NoPatienceForRetries() : FastSeams()); });
    if (GetParam().permanent) {
        EXPECT_EQ(MessageIndexOf(result), kMsgNetworkSend);
        EXPECT_LE(SegmentRequests().size(), 2u) << "one request per segment at most";
    } else {
        EXPECT_EQ(result, 0u);
        ExpectWhole();
    }
}

INSTANTIATE_TEST_SUITE_P(Statuses, SegmentStatusTest,
                         ::testing::Values(SegmentStatusCase{400, true}, SegmentStatusCase{403, true},
                                           SegmentStatusCase{404, true}, SegmentStatusCase{410, true},
                                           SegmentStatusCase{416, true}, SegmentStatusCase{408, false},
                                           SegmentStatusCase{429, false}, SegmentStatusCase{500, false},
                                           SegmentStatusCase{503, false}),
                         [](const ::testing::TestParamInfo<SegmentStatusCase>& row) {
                             return std::to_string(row.param.status);
                         });

TEST_F(DownloadFaultTest, SegmentsAndRangesFollowTheSize) {
    struct Case {
        const char* name;
        size_t size;
        Handler handler;
        std::set<int64_t> segmentStarts;  // empty: one unranged segment
    };
    const Handler correct = [](const Request& r, Connection& c, std::string_view body) {
        c.Send(Reply(r, body));
    };
    const Case kCases[] = {
        {"16 MiB is one unranged segment", 16 * kMiB, correct, {}},
        {"16 MiB + 1 is two segments", 16 * kMiB + 1, correct, {0, 8388608}},
        {"a probe answer with a lower-case header name gives one segment",
         16 * kMiB + 1,
         [](const Request& r, Connection& c, std::string_view body) {
             if (r.method != "HEAD") return c.Send(Reply(r, body));
             c.Send(
                 "HTTP/1.1 206 Partial Content\r\ncontent-range: bytes 0-16777216/16777217\r\n"
                 "Content-Length: 16777217\r\nConnection: close\r\n\r\n");
         },
         {}},
        {"a range probe that fails eight times gives one segment",
         16 * kMiB + 1,
         [](const Request& r, Connection& c, std::string_view body) {
             if (r.method == "HEAD") return c.Reset();
             c.Send(Reply(r, body));
         },
         {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Serve(c.handler, c.size);
        ASSERT_EQ(Download(), 0u);
        ExpectWhole();
        const auto gets = SegmentRequests();
        std::set<int64_t> starts;
        for (const auto& r : gets)
            if (r.rangeFirst) starts.insert(*r.rangeFirst);
        if (c.segmentStarts.empty()) {
            EXPECT_TRUE(starts.empty());
            EXPECT_EQ(gets.size(), 1u);
        } else {
            // One request per segment, for the whole segment.
            EXPECT_EQ(starts, c.segmentStarts);
            EXPECT_EQ(gets.size(), c.segmentStarts.size());
            for (const auto& r : gets) {
                const auto next = c.segmentStarts.upper_bound(*r.rangeFirst);
                EXPECT_EQ(*r.rangeLast + 1,
                          next == c.segmentStarts.end() ? static_cast<int64_t>(c.size) : *next);
            }
        }
        server_.reset();
        recorder_ = ProgressRecorder();
    }
}

// A request that ends early keeps what it brought: the next one asks for the rest only.
TEST_F(DownloadFaultTest, AShortAnswerIsKeptAndOnlyTheRestIsAskedAgain) {
    constexpr size_t kDelivered = kMiB + 123;
    Serve([](const Request& r, Connection& c, std::string_view body) {
        const std::string reply = Reply(r, body);
        if (!IsSegmentRequest(r) || r.number > 3) return c.Send(reply);
        // The first request of each segment: its headers and kDelivered bytes, then the end.
        c.Send(std::string_view(reply).substr(0, reply.find("\r\n\r\n") + 4 + kDelivered));
    });
    ASSERT_EQ(Download(), 0u);
    ExpectWhole();
    std::multiset<int64_t> starts;
    for (const auto& r : SegmentRequests()) starts.insert(*r.rangeFirst);
    const int64_t second = static_cast<int64_t>(kTwoSegments / 2);
    EXPECT_EQ(starts, (std::multiset<int64_t>{0, static_cast<int64_t>(kDelivered), second,
                                              second + static_cast<int64_t>(kDelivered)}));
}

TEST_F(DownloadFaultTest, AnEarlierFileIsReplacedNotReused) {
    testsupport::WriteRandomFile(target_, 20 * kMiB, 3);
    Serve([](const Request& r, Connection& c, std::string_view body) { c.Send(Reply(r, body)); },
          5 * kMiB + 3);
    ASSERT_EQ(Download(), 0u);
    ExpectWhole();
}

TEST_F(DownloadFaultTest, CancelFromTheCallbackKeepsThePartialFile) {
    Serve([](const Request& r, Connection& c, std::string_view body) { c.Send(Reply(r, body)); });
    recorder_.answer = [](const DownloadProgress& p) {
        return p.percent >= 30 ? MakeResult(1, kMsgCanceled, 0) : 0;
    };
    EXPECT_EQ(MessageIndexOf(Download()), kMsgCanceled);
    ASSERT_TRUE(testsupport::fs::exists(target_));
    EXPECT_LT(recorder_.reports().back().percent, 100u);
}

// A cancel must stop a download that is waiting — in a back-off of an hour, on a silent server,
// or between size probes — without waiting for the wait to end.
TEST_F(DownloadFaultTest, CancelStopsADownloadThatWaits) {
    struct Case {
        const char* name;
        Handler handler;
        bool longBackoff;
    };
    const Case kCases[] = {
        {"segments in back-off",
         [](const Request& r, Connection& c, std::string_view body) {
             c.Send(IsSegmentRequest(r) ? ErrorPage(503) : Reply(r, body));
         },
         true},
        {"a server that stalls every range",
         [](const Request& r, Connection& c, std::string_view body) {
             const std::string reply = Reply(r, body);
             if (!IsSegmentRequest(r)) return c.Send(reply);
             c.Send(std::string_view(reply).substr(0, 1000));
             c.StallUntilStopped();
         },
         false},
        {"size probes in back-off",
         [](const Request&, Connection& c, std::string_view) { c.Send(Head(200, {"Content-Length: 0"})); },
         true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Serve(c.handler);
        DownloadSeams seams = FastSeams();
        seams.lowSpeedTimeSeconds = 30;
        if (c.longBackoff) seams.backoffUnit = std::chrono::hours(1);
        int calls = 0;
        recorder_.answer = [&calls](const DownloadProgress&) {
            return ++calls > 3 ? MakeResult(1, kMsgCanceled, 0) : 0;
        };
        EXPECT_EQ(MessageIndexOf(WithinAMinute([&] { return Download(seams); })), kMsgCanceled);
        server_.reset();
        recorder_ = ProgressRecorder();
    }
}

// When the transfer worker can't start, the download ends with "failed to create object" at once
// (on a server that stalls every range a started request would hang it) and no segment request
// is sent.
TEST_F(DownloadFaultTest, AWorkerThatFailsToStartEndsTheDownloadWithoutARequest) {
    Serve([](const Request& r, Connection& c, std::string_view body) {
        const std::string reply = Reply(r, body);
        if (!IsSegmentRequest(r)) return c.Send(reply);
        c.Send(std::string_view(reply).substr(0, 1000));
        c.StallUntilStopped();
    });
    DownloadSeams seams = FastSeams();
    seams.lowSpeedTimeSeconds = 30;
    int started = 0;
    seams.startThread = [&started](std::function<void()>) -> std::jthread {
        ++started;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    EXPECT_EQ(MessageIndexOf(WithinAMinute([&] { return Download(seams); })), kMsgCreateObject);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(SegmentRequests().empty());
}

// Someone lengthens the file while the download runs: the final size check notices.
TEST_F(DownloadFaultTest, AFileOfAnotherSizeAtTheEndIsInvalid) {
    Serve([](const Request& r, Connection& c, std::string_view body) { c.Send(Reply(r, body)); }, 3 * kMiB);
    recorder_.answer = [this](const DownloadProgress& p) -> nRet {
        if (p.percent == 100) {
            std::error_code error;
            testsupport::fs::resize_file(target_, static_cast<uintmax_t>(p.total + 1), error);
            EXPECT_FALSE(error) << error.message();
        }
        return 0;
    };
    EXPECT_EQ(MessageIndexOf(Download()), kMsgInvalidData);
}

// A server that announces a size near 2^63 and serves any range of it (a repeating pattern).
void ServeAlmostTwoTo63(const Request& r, Connection& c, std::string_view) {
    constexpr int64_t kSize = INT64_MAX - 1000;
    const std::string size = std::to_string(kSize);
    if (!r.rangeFirst) return c.Send(Head(200, {"Content-Length: " + size}));
    const int64_t first = *r.rangeFirst;
    const int64_t last =
        r.method == "HEAD" ? kSize - 1 : std::min(r.rangeLast.value_or(kSize - 1), kSize - 1);
    c.Send(
        Head(206, {"Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + size,
                   "Content-Length: " + std::to_string(last - first + 1)}));
    if (r.method == "HEAD") return;
    // At most 4 MiB of it, then the connection ends: a client gone early must not keep the server
    // sending for ever.
    const std::string pattern(64 * 1024, 'x');
    for (int64_t left = std::min<int64_t>(last - first + 1, 4 * kMiB); left > 0;
         left -= static_cast<int64_t>(pattern.size()))
        c.Send(std::string_view(pattern).substr(0, static_cast<size_t>(std::min<int64_t>(left, 64 * 1024))));
}

// Sizes a server chose are counted without overflow, and one that no file here can hold ends the
// download with "the data is invalid" rather than a write failure.
TEST_F(DownloadFaultTest, ASizeNoFileCanHoldIsInvalidData) {
    Serve(&ServeAlmostTwoTo63);
    EXPECT_EQ(MessageIndexOf(WithinAMinute([&] { return Download(); })), kMsgInvalidData);
    for (const auto& report : recorder_.reports()) EXPECT_EQ(report.percent, 0u);
}

// A size beyond what this process may write is refused before the target is touched (a write
// past the limit would kill the process with SIGXFSZ).
TEST_F(DownloadFaultTest, ASizeBeyondTheProcessFileLimitIsRefusedUpFront) {
    testsupport::WriteFile(target_, kOldContent);
    Serve([](const Request& r, Connection& c, std::string_view body) { c.Send(Reply(r, body)); }, 2 * kMiB);
    nRet result;
    {
        const testsupport::FileSizeLimit limit(kMiB);
        if (!limit.whyNot().empty()) GTEST_SKIP() << limit.whyNot();
        result = Download();
    }
    EXPECT_EQ(MessageIndexOf(result), kMsgInvalidData);
    EXPECT_EQ(testsupport::ReadFile(target_), kOldContent);
    EXPECT_EQ(server_->requests(), 1) << "only the size probe";
}

TEST_F(DownloadFaultTest, AFullDiskIsReportedAsSuch) {
    nRet result;
    {
        const testsupport::SmallVolume volume(dir_ / "small", 4);
        if (!volume.whyNot().empty()) GTEST_SKIP() << volume.whyNot();
        target_ = dir_ / "small" / "target.iso";
        Serve([](const Request& r, Connection& c, std::string_view body) { c.Send(Reply(r, body)); });
        result = Download();
    }
    EXPECT_EQ(MessageIndexOf(result), kMsgDiskFull);
}

TEST_F(DownloadFaultTest, BadArgumentsAndTargets) {
    Serve([](const Request& r, Connection& c, std::string_view body) { c.Send(Reply(r, body)); }, 1000);
    const std::u16string url = U16(server_->Url());
    const std::u16string target = U16(target_);
    const std::u16string unopenable = U16((dir_ / "missing" / "target.iso").string());
    const char16_t loneSurrogate[] = {0xD800, 0};
    struct Case {
        const char* name;
        const char16_t *target, *url;
        int32_t reserved1, reserved2;
        const char16_t* userAgent;
        uint16_t want;
    };
    const Case kCases[] = {
        {"no target", nullptr, url.c_str(), 0, 0, u"ua", kMsgInvalidParameter},
        {"no URL", target.c_str(), nullptr, 0, 0, u"ua", kMsgInvalidParameter},
        {"no user agent", target.c_str(), url.c_str(), 0, 0, nullptr, kMsgInvalidParameter},
        {"reserved1 set", target.c_str(), url.c_str(), 1, 0, u"ua", kMsgInvalidParameter},
        {"reserved2 set", target.c_str(), url.c_str(), 0, 1, u"ua", kMsgInvalidParameter},
        {"empty URL", target.c_str(), u"", 0, 0, u"ua", kMsgInvalidString},
        {"URL that is not UTF-16", target.c_str(), loneSurrogate, 0, 0, u"ua", kMsgInvalidString},
        {"target in a missing directory", unopenable.c_str(), url.c_str(), 0, 0, u"ua", kMsgOpenFile},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CDownloadFile job({}, FastSeams());
        job.SetCallback(&ProgressRecorder::Callback, &recorder_);
        EXPECT_EQ(MessageIndexOf(job.Download(c.target, c.url, c.reserved1, c.reserved2, c.userAgent)),
                  c.want);
    }
}

}  // namespace
