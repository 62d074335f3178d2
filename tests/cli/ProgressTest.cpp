/*
 * Tests the progress output: first the pure formatters FormatSize, FormatDuration and RenderBar,
 * then ProgressReporter. The reporter runs against a fake clock, so its timing rules are checked
 * without waiting. Capture feeds (milliseconds, percent) reports into a reporter writing to a
 * captured file and returns the text it printed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "cli/Progress.h"
#include "tests/cli/CapturedFile.h"

namespace {

using namespace nimbrel;

TEST(Progress, SizesAndDurations) {
    EXPECT_EQ(FormatSize(0), "0 B");
    EXPECT_EQ(FormatSize(1023), "1023 B");
    // Values under 1024 stay in bytes; 1536 is 1.5 KiB, shown with two decimals, while 300 MiB
    // shows none.
    EXPECT_EQ(FormatSize(1536), "1.50 KiB");
    EXPECT_EQ(FormatSize(5.5 * 1024 * 1024 * 1024), "5.50 GiB");
    EXPECT_EQ(FormatSize(300.0 * 1024 * 1024), "300 MiB");
    EXPECT_EQ(FormatDuration(7), "0:07");
    EXPECT_EQ(FormatDuration(754), "12:34");
    EXPECT_EQ(FormatDuration(3723), "1:02:03");
}

TEST(Progress, BarShowsPercentSizeSpeedAndTimeLeft) {
    // The bar is 24 characters wide; 50 % fills 12 with '#' and leaves 12 '-'. Time left is (1 GiB
    // - 512 MiB) / 64 MiB/s = 8 s, shown as 0:08.
    EXPECT_EQ(RenderBar(50, 512LL << 20, 1LL << 30, 64.0 * 1024 * 1024),
              "[############------------]  50%  512 MiB / 1.00 GiB  64.0 MiB/s  0:08 left");
    EXPECT_EQ(RenderBar(0, 0, 100, 0), "[------------------------]   0%  0 B / 100 B  --  --:-- left");
    // After a stall the speed is unknown or too low to mean anything: no time left is made up.
    for (const double speed : {0.5, 1e-300, -3.0, std::nan(""), 2.0}) {
        SCOPED_TRACE(speed);
        const std::string bar = RenderBar(10, 1 << 20, int64_t{4} << 40, speed);
        EXPECT_TRUE(bar.ends_with("  --:-- left")) << bar;
        // The first '-' after the bar must begin a '--' placeholder, so no figure printed there
        // carries a minus sign.
        EXPECT_EQ(bar.find('-', bar.find(']')), bar.find("--", bar.find(']')))
            << "no negative figures: " << bar;
    }
    // Percent above 100 and done above total still give a full bar and 100%.
    EXPECT_EQ(RenderBar(140, 200, 100, 10).substr(0, 31), "[########################] 100%");
}

class FakeClock {
  public:
    std::chrono::steady_clock::time_point Now() const { return now; }
    std::chrono::steady_clock::time_point now{};
};

std::string Capture(bool terminal, const std::vector<std::pair<int, uint32_t>>& reports) {
    const CapturedFile out;
    FakeClock clock;
    ProgressReporter reporter(out.get(), terminal, [&] { return clock.Now(); });
    for (const auto& [ms, percent] : reports) {
        clock.now = std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
        // Each percent p is reported as p bytes of 100, which is why the lines read "p B / 100 B".
        reporter.Update(percent, percent, 100);
    }
    reporter.Finish();
    return out.Text();
}

TEST(Progress, WithoutATerminalALineEveryTenPercent) {
    std::vector<std::pair<int, uint32_t>> reports;
    // Reports come every 10 ms in 1 % steps from 0 to 100. A line at each tenth, 0 through 100,
    // makes 11 lines.
    for (uint32_t p = 0; p <= 100; ++p) reports.push_back({static_cast<int>(p) * 10, p});
    const std::string text = Capture(false, reports);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find(" 50%  50 B / 100 B\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("100%  100 B / 100 B\n"));
}

TEST(Progress, OnATerminalTheBarIsRedrawnAtMostTenTimesASecond) {
    // 100 reports within 99 ms draw once, then the final 100 % always draws.
    std::vector<std::pair<int, uint32_t>> reports;
    for (uint32_t p = 0; p < 100; ++p) reports.push_back({static_cast<int>(p), p});
    reports.push_back({99, 100});
    const std::string text = Capture(true, reports);
    // Two carriage returns: the first draw, then the final 100 %, drawn even though it falls
    // within the same 100 ms window.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2);
    EXPECT_TRUE(text.ends_with("\n"));
    EXPECT_NE(text.find(" 100%"), std::string::npos);
}

}  // namespace
