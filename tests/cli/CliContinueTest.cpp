// nimbrel-cli killed in the middle of a download (kill -9: no chance to clean up), then run again
// with --continue on a fresh link of the same image: only the missing part is fetched and the
// whole file checks out. A changed image or no --continue starts over. Bytes are counted at the
// server, from nginx's access log.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "download/ControlFile.h"
#include "tests/support/Nginx.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

constexpr uint64_t kSize = (40u << 20) + 3;  // three ranged segments
constexpr int64_t kSlack = 3 * nimbrel::kControlUnit;

class CliContinue : public testing::Test {
  protected:
    RunResult Cli(std::vector<std::string> args) const {
        args.insert(args.begin(), NIMBREL_CLI);
        return testsupport::Run(args, Environment());
    }
    std::map<std::string, std::string> Environment() const {
        return {{"NIMBREL_CA_FILE", nginx_.caFile().string()},
                {"LC_ALL", "C"},
                {"XDG_STATE_HOME", state_.path().string()}};
    }
    // The bytes the control file records, or -1 while there is none to read.
    int64_t Recorded() const {
        const auto record = nimbrel::ReadControl(output_.string() + ".nimbrel");
        if (!record) return -1;
        int64_t units = 0;
        for (const bool unit : record->units) units += unit ? 1 : 0;
        return std::min<int64_t>(units * nimbrel::kControlUnit, kSize);
    }
    // Starts a slow fetch and kills it once `percent` of the image is recorded; what is recorded then.
    int64_t KillAt(int percent) {
        ChildProcess cli({NIMBREL_CLI, "fetch", nginx_.Url("/slow/image.iso"), "--output", output_.string()},
                         Environment(), work_ / "out", work_ / "err");
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline &&
               Recorded() < static_cast<int64_t>(kSize) * percent / 100)
            std::this_thread::sleep_for(10ms);
        cli.Signal(SIGKILL);
        EXPECT_EQ(cli.Wait(10s), 128 + SIGKILL);
        return Recorded();
    }
    // The bytes the ranged GETs since access log line `from` asked for, each byte once (a request
    // cut short on a slow machine is asked again).
    int64_t BytesAskedSince(size_t from) const {
        const auto log = nginx_.AccessLog();
        std::vector<std::pair<int64_t, int64_t>> ranges;
        for (size_t i = from; i < log.size(); ++i) {
            std::istringstream fields(log[i]);
            std::string method, uri, status, range;
            fields >> method >> uri >> status >> range;
            // The killed run's requests (on /slow/) reach the log once nginx notices the client is
            // gone, which may be after `from`: only the fresh link's count.
            if (method != "GET" || uri != "/image.iso" || !range.starts_with("bytes=")) continue;
            const size_t dash = range.find('-');
            const int64_t first = std::stoll(range.substr(6, dash - 6));
            const std::string lastText = range.substr(dash + 1);
            const int64_t last =
                lastText.empty() ? kSize - 1 : std::min<int64_t>(std::stoll(lastText), kSize - 1);
            ranges.emplace_back(first, last + 1);
        }
        std::sort(ranges.begin(), ranges.end());
        int64_t bytes = 0, covered = 0;
        for (const auto& [first, end] : ranges) {
            const int64_t start = std::max(first, covered);
            if (end > start) bytes += end - start;
            covered = std::max(covered, end);
        }
        return bytes;
    }

    TempDir root_, state_, work_;
    Nginx nginx_{root_.path(),
                 {.serverConfig = "location /slow/ { alias " + root_.path().string() + "/; limit_rate 4m; }",
                  .httpConfig = {}}};
    fs::path output_ = work_ / "image.iso";
};

TEST_F(CliContinue, AfterAKillTheContinueFetchesOnlyWhatIsMissing) {
    for (const int percent : {30, 80}) {
        SCOPED_TRACE(percent);
        WriteRandomFile(root_ / "image.iso", kSize, static_cast<uint32_t>(percent));
        const std::string digest = Sha256(root_ / "image.iso");
        const int64_t recorded = KillAt(percent);
        ASSERT_GE(recorded, static_cast<int64_t>(kSize) * percent / 100) << "the kill came before the record";
        ASSERT_LT(recorded, static_cast<int64_t>(kSize)) << "the download ended before the kill";

        const size_t before = nginx_.AccessLog().size();
        const auto result = Cli({"fetch", nginx_.Url("/image.iso"), "--output", output_.string(),
                                 "--continue", "--sha256", digest});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find("The file matches the SHA-256 " + digest), std::string::npos) << result.err;
        EXPECT_EQ(Sha256(output_), digest);
        const int64_t missing = static_cast<int64_t>(kSize) - recorded;
        EXPECT_GE(BytesAskedSince(before), missing - kSlack);
        EXPECT_LE(BytesAskedSince(before), missing + kSlack);
        EXPECT_FALSE(fs::exists(output_.string() + ".nimbrel"));
    }
}

// Another image behind the same name (its ETag changed), or a run without --continue: every byte
// is fetched again, and the trace says why a continue did not.
TEST_F(CliContinue, AChangedImageOrNoContinueStartsOver) {
    struct Case {
        const char* name;
        bool changeImage;
        bool continueEarlier;
        const char* trace;
    };
    const Case kCases[] = {
        {"the image changed", true, true, "start over: the image's ETag changed"},
        {"no --continue", false, false, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteRandomFile(root_ / "image.iso", kSize, 1);
        ASSERT_GT(KillAt(30), 0);
        if (c.changeImage) {
            WriteRandomFile(root_ / "image.iso", kSize, 2);
            // nginx's ETag is made of the time in seconds and the size: move the time on.
            fs::last_write_time(root_ / "image.iso", fs::last_write_time(root_ / "image.iso") + 10s);
        }
        const std::string digest = Sha256(root_ / "image.iso");
        const size_t before = nginx_.AccessLog().size();
        std::vector<std::string> args = {
            "fetch", nginx_.Url("/image.iso"), "--output", output_.string(), "--sha256", digest};
        if (c.continueEarlier) args.push_back("--continue");
        const auto result = Cli(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Sha256(output_), digest);
        EXPECT_GE(BytesAskedSince(before), static_cast<int64_t>(kSize));
        if (c.trace != nullptr) {
            const std::string log = ReadFile(state_ / "nimbrel/Nimbrel.log");
            EXPECT_NE(log.find(c.trace), std::string::npos) << log;
        }
    }
}

}  // namespace
