// Continuing an interrupted download: what the control file beside the target records is asked
// for no more, and the whole file is still checked; anything that makes the record doubtful (the
// image changed, the record damaged, the target shorter) starts the download over.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "download/ControlFile.h"
#include "download/DownloadFile.h"
#include "tests/download/DownloadTestSupport.h"
#include "tests/download/FaultServer.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace downloadtest;
using faultserver::Connection;
using faultserver::Request;
using nimbrel::Sha256Digest;

constexpr size_t kSize = 40 * kMiB + 5;  // three ranged segments
// How far a continue's request may be from the bytes the record lacks: a unit for each segment.
constexpr int64_t kSlack = 3 * nimbrel::kControlUnit;

// The bytes that the [first, end) ranges cover together.
int64_t UnionLength(std::vector<std::pair<int64_t, int64_t>> ranges) {
    std::sort(ranges.begin(), ranges.end());
    int64_t bytes = 0, covered = 0;
    for (const auto& [first, end] : ranges) {
        const int64_t from = std::max(first, covered);
        if (end > from) bytes += end - from;
        covered = std::max(covered, end);
    }
    return bytes;
}

Sha256Digest DigestOf(std::string_view bytes) {
    Sha256Digest digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

class DownloadContinueTest : public ::testing::Test {
  public:  // the cases of a table change what the fixture serves and keeps
    // The image, served with an ETag that names its version.
    void Serve(std::string body, std::string etag) {
        {
            const std::lock_guard guard(mutex_);
            body_ = std::move(body);
            etag_ = std::move(etag);
        }
        if (server_) return;
        server_ = std::make_unique<faultserver::Server>([this](const Request& r, Connection& c) {
            std::string served, version;
            {
                const std::lock_guard guard(mutex_);
                served = body_;
                version = etag_;
            }
            std::string reply = faultserver::Reply(r, served);
            reply.insert(reply.find("\r\n") + 2,
                         "ETag: \"" + version + "\"\r\nLast-Modified: Tue, 30 Sep 2025 17:05:16 GMT\r\n");
            c.Send(reply);
        });
    }
    // Downloads the image; a cancel once `cancelAt` percent are written, when given.
    nRet Download(bool continueEarlier, std::optional<uint32_t> cancelAt = std::nullopt) {
        DownloadOptions options;
        options.continueEarlier = continueEarlier;
        options.expectedSha256 = DigestOf(body_);
        DownloadSeams seams = FastSeams();
        seams.controlInterval = std::chrono::milliseconds(5);
        // These tests count what is asked for, not how stalls are survived: a slow machine (or
        // ThreadSanitizer) must not turn a pause of a second into ten quick failures.
        seams.lowSpeedTimeSeconds = 15;
        CDownloadFile job(options, seams);
        ProgressRecorder recorder;
        if (cancelAt)
            recorder.answer = [at = *cancelAt](const DownloadProgress& p) {
                return p.percent >= at ? MakeResult(1, kMsgCanceled, 0) : 0;
            };
        job.SetCallback(&ProgressRecorder::Callback, &recorder);
        firstRequest_ = server_->requests();
        return WithinAMinute([&] {
            return job.Download(U16(target_).c_str(), U16(server_->Url("/dir/image.iso")).c_str(), 0, 0,
                                u"Mozilla/5.0 (compatible)");
        });
    }
    // The bytes the last download's segment requests asked for, each byte once: a request that
    // was cut short (a slow machine's low-speed abort) asks again for a part it asked for before.
    int64_t BytesAsked() const {
        std::vector<std::pair<int64_t, int64_t>> ranges;
        for (const auto& r : server_->Log()) {
            if (r.number < firstRequest_ || r.method != "GET" || !r.rangeFirst) continue;
            ranges.emplace_back(*r.rangeFirst,
                                std::min<int64_t>(r.rangeLast.value_or(INT64_MAX), body_.size() - 1) + 1);
        }
        return UnionLength(std::move(ranges));
    }
    // The bytes of the image the control file records as on the disk.
    int64_t BytesRecorded() const {
        const auto record = nimbrel::ReadControl(control_);
        if (!record) return -1;
        int64_t units = 0;
        for (const bool unit : record->units) units += unit ? 1 : 0;
        return std::min<int64_t>(units * nimbrel::kControlUnit, body_.size());
    }
    // Every unit the record names holds the image's bytes.
    void ExpectRecordTrue() const {
        const auto record = nimbrel::ReadControl(control_);
        ASSERT_TRUE(record.has_value()) << "the control file can't be read";
        const std::string file = testsupport::ReadFile(target_);
        for (size_t u = 0; u < record->units.size(); ++u) {
            if (!record->units[u]) continue;
            const size_t first = u * nimbrel::kControlUnit;
            const size_t length = std::min<size_t>(nimbrel::kControlUnit, body_.size() - first);
            ASSERT_GE(file.size(), first + length) << "unit " << u;
            ASSERT_TRUE(file.compare(first, length, body_, first, length) == 0) << "unit " << u;
        }
    }

    testsupport::TempDir dir_;
    testsupport::fs::path target_ = dir_ / "image.iso";
    std::string control_ = target_.string() + ".nimbrel";
    std::mutex mutex_;
    std::string body_, etag_;
    int firstRequest_ = 0;
    std::unique_ptr<faultserver::Server> server_;
};

// Interrupted at 30 % and at 80 %, the download continues with what is missing, and the whole
// file (the part on the disk included) is hashed and matches.
TEST_F(DownloadContinueTest, AContinueAsksOnlyForWhatIsMissing) {
    for (const uint32_t at : {30u, 80u}) {
        SCOPED_TRACE(at);
        Serve(RandomBytes(kSize, at), "v1");
        EXPECT_EQ(MessageIndexOf(Download(false, at)), kMsgCanceled);
        const int64_t recorded = BytesRecorded();
        ASSERT_GT(recorded, static_cast<int64_t>(kSize) * (at - 10) / 100) << "too little was recorded";
        ExpectRecordTrue();

        EXPECT_EQ(Download(true), 0u);
        EXPECT_TRUE(testsupport::ReadFile(target_) == body_) << "the file differs from the source";
        const int64_t missing = static_cast<int64_t>(kSize) - recorded;
        // Units shared by two segments are recorded only when whole, but each segment's part of them
        // is known from the unit after it: the difference is at most a unit a segment either way.
        EXPECT_GE(BytesAsked(), missing - kSlack);
        EXPECT_LE(BytesAsked(), missing + kSlack);
        EXPECT_FALSE(testsupport::fs::exists(control_)) << "a whole file keeps no control file";
    }
}

// Whatever makes the record doubtful starts the download over: every byte is asked for again, and
// the file is the image.
TEST_F(DownloadContinueTest, ADoubtfulRecordStartsOver) {
    struct Case {
        const char* name;
        std::function<void(DownloadContinueTest&)> change;
        bool continueEarlier;
    };
    const Case kCases[] = {
        {"the image has another ETag", [](DownloadContinueTest& t) { t.Serve(RandomBytes(kSize, 2), "v2"); },
         true},
        {"the image has another size",
         [](DownloadContinueTest& t) { t.Serve(RandomBytes(kSize + 4096, 3), "v1"); }, true},
        {"the record is garbage",
         [](DownloadContinueTest& t) { testsupport::WriteFile(t.control_, RandomBytes(3000, 4)); }, true},
        {"the record is cut in half",
         [](DownloadContinueTest& t) {
             const std::string text = testsupport::ReadFile(t.control_);
             testsupport::WriteFile(t.control_, text.substr(0, text.size() / 2));
         },
         true},
        {"the record names units past the target's end",
         [](DownloadContinueTest& t) { testsupport::fs::resize_file(t.target_, nimbrel::kControlUnit); },
         true},
        {"the record is of another version",
         [](DownloadContinueTest& t) {
             std::string text = testsupport::ReadFile(t.control_);
             text.replace(0, text.find('\n'), "nimbrel-control 2");
             testsupport::WriteFile(t.control_, text);
         },
         true},
        {"the record is too large",
         [](DownloadContinueTest& t) {
             testsupport::WriteFile(t.control_, testsupport::ReadFile(t.control_) +
                                                    std::string(nimbrel::kLargestControlFile, '0'));
         },
         true},
        {"no continue was asked for", [](DownloadContinueTest&) {}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Serve(RandomBytes(kSize, 1), "v1");
        ASSERT_EQ(MessageIndexOf(Download(false, 50)), kMsgCanceled);
        ASSERT_GT(BytesRecorded(), 0);
        c.change(*this);
        EXPECT_EQ(Download(c.continueEarlier), 0u);
        EXPECT_TRUE(testsupport::ReadFile(target_) == body_) << "the file differs from the source";
        EXPECT_GE(BytesAsked(), static_cast<int64_t>(body_.size())) << "a part was taken from the old record";
    }
}

// A disk that fills up during a continue fails the download as a full disk, and the record left
// behind names only units whose data is there.
TEST_F(DownloadContinueTest, AFullDiskDuringAContinueLeavesATrueRecord) {
    const testsupport::SmallVolume volume(dir_ / "small", 24);
    if (!volume.whyNot().empty()) GTEST_SKIP() << volume.whyNot();
    target_ = dir_ / "small" / "image.iso";
    control_ = target_.string() + ".nimbrel";
    Serve(RandomBytes(kSize, 5), "v1");
    const nRet first = Download(false, 30);
    const nRet second = Download(true);
    const int64_t recorded = BytesRecorded();
    ExpectRecordTrue();
    EXPECT_EQ(MessageIndexOf(first), kMsgCanceled);
    EXPECT_EQ(MessageIndexOf(second), kMsgDiskFull);
    EXPECT_GT(recorded, static_cast<int64_t>(kSize) * 30 / 100);
}

}  // namespace
