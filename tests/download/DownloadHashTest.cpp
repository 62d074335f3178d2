// The engine's SHA-256 check: the file is hashed as it arrives, whatever order the segments fill
// it in and however often their requests fail; a digest that differs fails the download and
// leaves the file as it is.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "download/DownloadFile.h"
#include "download/Sha256.h"
#include "tests/download/DownloadTestSupport.h"
#include "tests/download/FaultServer.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace downloadtest;
using faultserver::Connection;
using faultserver::Reply;
using faultserver::Request;
using nimbrel::Sha256Digest;

// Computed apart from the engine's own hashing, with OpenSSL's one-call digest.
Sha256Digest DigestOf(std::string_view bytes) {
    Sha256Digest digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

Sha256Digest OtherThan(Sha256Digest digest) {
    digest[31] ^= 1;
    return digest;
}

using Handler = std::function<void(const Request&, Connection&, std::string_view body)>;

void Correct(const Request& r, Connection& c, std::string_view body) {
    c.Send(Reply(r, body));
}

// Every third ranged body cut off in the middle, and a burst of 503 at the start: every segment
// asks again, from the middle of its range, several times.
void ResetsAndErrors(const Request& r, Connection& c, std::string_view body) {
    const bool segment = r.method == "GET" && r.rangeFirst.has_value();
    if (segment && r.number >= 2 && r.number < 5) {
        return c.Send(faultserver::Head(503, {"Content-Length: 0"}));
    }
    const std::string reply = Reply(r, body);
    if (segment && r.number % 3 == 0) {
        c.Send(std::string_view(reply).substr(0, reply.size() / 2));
        return c.Reset();
    }
    c.Send(reply);
}

class DownloadHashTest : public ::testing::Test {
  protected:
    void Serve(const Handler& handler, size_t size) {
        body_ = RandomBytes(size, 19);
        server_ = std::make_unique<faultserver::Server>(
            [this, handler](const Request& r, Connection& c) { handler(r, c, body_); });
    }
    nRet Download(std::optional<Sha256Digest> expected) {
        DownloadOptions options;
        options.expectedSha256 = expected;
        CDownloadFile job(options, FastSeams());
        job.SetCallback(&ProgressRecorder::Callback, &recorder_);
        const nRet result = WithinAMinute([&] {
            return job.Download(U16(target_).c_str(), U16(server_->Url()).c_str(), 0, 0,
                                u"Mozilla/5.0 (compatible)");
        });
        computed_ = job.ComputedSha256();
        return result;
    }

    testsupport::TempDir dir_;
    testsupport::fs::path target_ = dir_ / "image.iso";
    std::string body_;
    ProgressRecorder recorder_;
    std::optional<Sha256Digest> computed_;
    std::unique_ptr<faultserver::Server> server_;
};

// Match, mismatch and nothing to compare with, on one unranged segment and on several ranged ones.
TEST_F(DownloadHashTest, TheOutcomeFollowsTheDigest) {
    enum class Expect { kSame, kOther, kNone };
    struct Case {
        const char* name;
        size_t size;
        Expect expect;
        uint16_t want;
    };
    constexpr Case kCases[] = {
        {"one segment, the same digest", 3 * kMiB + 7, Expect::kSame, 0},
        {"one segment, another digest", 3 * kMiB + 7, Expect::kOther, kMsgHashMismatch},
        {"one segment, no digest", 3 * kMiB + 7, Expect::kNone, 0},
        {"three segments, the same digest", 32 * kMiB + 5, Expect::kSame, 0},
        {"three segments, another digest", 32 * kMiB + 5, Expect::kOther, kMsgHashMismatch},
        {"three segments, no digest", 32 * kMiB + 5, Expect::kNone, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Serve(&Correct, c.size);
        const Sha256Digest real = DigestOf(body_);
        const std::optional<Sha256Digest> expected = c.expect == Expect::kSame ? std::optional(real)
                                                     : c.expect == Expect::kOther
                                                         ? std::optional(OtherThan(real))
                                                         : std::nullopt;
        const nRet result = Download(expected);
        EXPECT_EQ(MessageIndexOf(result), c.want);
        // A file that differs is kept as it arrived: the user may want to look at it.
        EXPECT_TRUE(testsupport::ReadFile(target_) == body_) << "the file differs from the source";
        if (c.expect == Expect::kNone) {
            EXPECT_FALSE(computed_.has_value());
        } else {
            ASSERT_TRUE(computed_.has_value());
            EXPECT_EQ(nimbrel::Sha256Hex(*computed_), nimbrel::Sha256Hex(real));
        }
        server_.reset();
        recorder_ = ProgressRecorder();
    }
}

// Five segments whose requests fail again and again: the parts arrive out of order and some twice
// from the same offset, and the digest is still the file's.
TEST_F(DownloadHashTest, ManySegmentsWithRetriesHashTheFileTheyWrote) {
    Serve(&ResetsAndErrors, 64 * kMiB + 11);
    const Sha256Digest real = DigestOf(body_);
    EXPECT_EQ(Download(real), 0u);
    EXPECT_GT(server_->requests(), 2 + 5 + 3) << "the server's faults were not met";
    ASSERT_TRUE(computed_.has_value());
    EXPECT_EQ(nimbrel::Sha256Hex(*computed_), nimbrel::Sha256Hex(real));
    EXPECT_TRUE(testsupport::ReadFile(target_) == body_);
}

// A cancel half-way ends the hasher with the transfers: the cancel is the result, no digest is
// reported and the partial file stays.
TEST_F(DownloadHashTest, ACancelMidWayEndsTheHashingToo) {
    Serve(&Correct, 48 * kMiB + 3);
    recorder_.answer = [](const DownloadProgress& p) {
        return p.percent >= 50 ? MakeResult(1, kMsgCanceled, 0) : 0;
    };
    EXPECT_EQ(MessageIndexOf(Download(DigestOf(body_))), kMsgCanceled);
    EXPECT_FALSE(computed_.has_value());
    EXPECT_TRUE(testsupport::fs::exists(target_));
    EXPECT_LT(recorder_.reports().back().percent, 100u);
}

}  // namespace
