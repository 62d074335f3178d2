// What the engine's integration tests share: fast waits, a progress recorder that checks every
// report, and a guard that turns a hung download into a failure.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "download/DownloadFile.h"
#include "platform/TextConversion.h"

namespace downloadtest {

using nimbrel::DownloadOptions;
using nimbrel::DownloadSeams;

constexpr int64_t kMiB = int64_t{1} << 20;

// Back-off "seconds" of a millisecond, a frequent heartbeat, a short low-speed abort.
inline DownloadSeams FastSeams() {
    DownloadSeams seams;
    seams.backoffUnit = std::chrono::milliseconds(1);
    seams.heartbeat = std::chrono::milliseconds(20);
    seams.probeTimeoutSeconds = 10;
    seams.connectTimeoutSeconds = 5;
    seams.lowSpeedTimeSeconds = 1;
    return seams;
}

inline std::u16string U16(const std::string& text) {
    return *platform::Utf8ToUtf16(text);
}
// A path as the system names it (Windows: its wide form, not the ANSI code page's).
inline std::u16string U16(const std::filesystem::path& path) {
    return path.u16string();
}

inline std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (size_t at = 0; at < size; at += sizeof(uint64_t)) {
        const uint64_t word = random();
        std::memcpy(bytes.data() + at, &word, std::min(sizeof word, size - at));
    }
    return bytes;
}

// Records every report and checks it as it comes: the engine reports state 1 and result 0, and
// neither the written count nor the percent ever passes the total.
class ProgressRecorder {
  public:
    // The callback's answer for a report (a cancel is a failure code); 0 by default.
    std::function<nRet(const DownloadProgress&)> answer;

    static nRet Callback(void* self, const DownloadProgress& progress) {
        return static_cast<ProgressRecorder*>(self)->OnProgress(progress);
    }
    const std::vector<DownloadProgress>& reports() const { return reports_; }

  private:
    nRet OnProgress(const DownloadProgress& progress) {
        reports_.push_back(progress);
        EXPECT_EQ(progress.state, DownloadProgress::kRunning);
        EXPECT_EQ(progress.result, 0u);
        EXPECT_GE(progress.written, 0);
        if (progress.total > 0) {
            EXPECT_LE(progress.written, progress.total);
            EXPECT_EQ(progress.percent, static_cast<uint32_t>(progress.written * 1000 / progress.total / 10));
        }
        return answer ? answer(progress) : 0;
    }

    std::vector<DownloadProgress> reports_;
};

// Runs a download that must end (a cancel or a failure must stop it); a hang fails the test
// instead of waiting for minutes.
inline nRet WithinAMinute(const std::function<nRet()>& download) {
    auto result = std::async(std::launch::async, download);
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the download did not stop";
        std::abort();
    }
    return result.get();
}

}  // namespace downloadtest
