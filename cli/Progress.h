// Download progress on stderr: a redrawn bar on a terminal, else a line every 10 %.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace nimbrel {

std::string FormatSize(double bytes);        // "512 B", "1.5 MiB", "4.27 GiB"
std::string FormatDuration(double seconds);  // "0:07", "12:34", "1:02:03"
// One bar line (without the carriage return): bar, percent, size, speed and time left.
std::string RenderBar(uint32_t percent, int64_t written, int64_t total, double bytesPerSecond);

class ProgressReporter {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    ProgressReporter(std::FILE* out, bool terminal, Clock clock = &std::chrono::steady_clock::now);
    // Called with each progress report of the engine (one at a time).
    void Update(uint32_t percent, int64_t written, int64_t total);
    // Ends the bar's line.
    void Finish();

  private:
    std::FILE* out_;
    bool terminal_;
    Clock clock_;
    std::chrono::steady_clock::time_point lastDraw_, lastSample_;
    int64_t lastSampleBytes_ = 0;
    double speed_ = 0;
    int lastDecile_ = -1;
    bool drawn_ = false;
};

}  // namespace nimbrel
