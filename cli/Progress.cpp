/*
 * Formats sizes, durations and the bar line. ProgressReporter turns the engine's reports into
 * output on one stream. On a terminal it redraws one line in place, at most every 100 ms.
 * Elsewhere it prints a line each time progress reaches a new tenth. The speed is a smoothed
 * average sampled about every half second, and it sets the bar's time left.
 */
#include "cli/Progress.h"

#include <algorithm>
#include <cmath>

namespace nimbrel {

namespace {

constexpr int kBarWidth = 24;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr auto kSpeedWindow = std::chrono::milliseconds(500);

// Below a byte a second (a stall, a back-off) there is no speed worth showing, and beyond four
// days a time left means nothing: both read "unknown".
constexpr double kSlowestSpeed = 1.0;
constexpr double kLongestTimeLeft = 4 * 24 * 3600.0;

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

std::string FormatSize(double bytes) {
    static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    // Divides down to at most TiB; e.g. 1536 becomes 1.5, printed "1.50 KiB", while 150000 becomes
    // about 146.5 KiB, printed "146 KiB".
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    } else {
        std::snprintf(text, sizeof text,
                      bytes < 10    ? "%.2f %s"
                      : bytes < 100 ? "%.1f %s"
                                    : "%.0f %s",
                      bytes, kUnits[unit]);
    }
    return text;
}

std::string FormatDuration(double seconds) {
    // Negative input shows 0:00; the value is rounded to whole seconds, e.g. 3723 gives "1:02:03"
    // and 75 gives "1:15".
    const auto total = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

std::string RenderBar(uint32_t percent, int64_t written, int64_t total, double bytesPerSecond) {
    const uint32_t shown = std::min<uint32_t>(percent, 100);
    // A percent above 100 is drawn as a full bar; e.g. 50 % fills 12 of the 24 cells.
    const int filled = static_cast<int>(shown * kBarWidth / 100);
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kBarWidth - filled), '-') + "]";
    char text[160];
    const bool known = std::isfinite(bytesPerSecond) && bytesPerSecond >= kSlowestSpeed;
    // -1 marks "unknown": no usable speed, or nothing left to fetch. Both print "--:--".
    const double secondsLeft =
        known && total > written ? static_cast<double>(total - written) / bytesPerSecond : -1;
    const std::string speed = known ? FormatSize(bytesPerSecond) + "/s" : "--";
    const std::string left =
        secondsLeft >= 0 && secondsLeft <= kLongestTimeLeft ? FormatDuration(secondsLeft) : "--:--";
    std::snprintf(text, sizeof text, " %3u%%  %s / %s  %s  %s left", shown,
                  FormatSize(static_cast<double>(written)).c_str(),
                  FormatSize(static_cast<double>(total)).c_str(), speed.c_str(), left.c_str());
    return line + text;
}

ProgressReporter::ProgressReporter(std::FILE* out, bool terminal, Clock clock)
    : out_(out), terminal_(terminal), clock_(std::move(clock)) {
    lastDraw_ = lastSample_ = clock_();
}

void ProgressReporter::Update(uint32_t percent, int64_t written, int64_t total) {
    // Reports with no size yet neither draw nor start a speed sample.
    if (total <= 0) return;  // the size is not known yet
    const auto now = clock_();
    if (now - lastSample_ >= kSpeedWindow) {
        // The rate over the time since the last sample, e.g. 5 MiB in 0.5 s gives 10 MiB/s. It is
        // blended 70/30 with the old value, and a speed of 0 is replaced by the sample outright.
        const double sample = static_cast<double>(written - lastSampleBytes_) / Seconds(now - lastSample_);
        speed_ = speed_ == 0 ? sample : 0.7 * speed_ + 0.3 * sample;
        lastSample_ = now;
        lastSampleBytes_ = written;
    }
    if (terminal_) {
        // A report of 100 % is always drawn, so the bar never stops short of full.
        if (drawn_ && now - lastDraw_ < kRedrawInterval && percent < 100) return;
        lastDraw_ = now;
        drawn_ = true;
        // "\r" returns to the line's start and "\x1b[K" erases the rest, so a shorter line leaves
        // no trailing text.
        std::fprintf(out_, "\r%s\x1b[K", RenderBar(percent, written, total, speed_).c_str());
        std::fflush(out_);
        return;
    }
    const int decile = static_cast<int>(std::min<uint32_t>(percent, 100) / 10);
    // lastDecile_ starts at -1, so the first report prints the 0 % line; a decile seen before
    // prints nothing again.
    if (decile <= lastDecile_) return;
    lastDecile_ = decile;
    std::fprintf(out_, "%3d%%  %s / %s\n", decile * 10, FormatSize(static_cast<double>(written)).c_str(),
                 FormatSize(static_cast<double>(total)).c_str());
    std::fflush(out_);
}

void ProgressReporter::Finish() {
    if (terminal_ && drawn_) {
        std::fputc('\n', out_);
        std::fflush(out_);
    }
    // Cleared so that a second Finish adds no extra blank line.
    drawn_ = false;
}

}  // namespace nimbrel
