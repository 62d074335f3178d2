// A virtual X display for the GUI tests (Xvfb on a display number it picks itself), with or
// without a window manager (openbox), and the look at its windows that the tests need.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace shelltest {

class Desktop {
  public:
    explicit Desktop(bool withWindowManager);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool ready() const { return !display_.empty(); }
    // ":N"
    const std::string& display() const { return display_; }

    // Runs an X client program (xdotool, xprop, ...) on this display and returns its output.
    std::string Query(const std::vector<std::string>& argv, int* status = nullptr) const;
    // Visible top-level windows whose title is exactly `title`.
    std::vector<std::string> VisibleWindows(const std::string& title) const;
    // Waits until `condition` holds, polling; false on time-out (generous: the machine may be busy).
    template <typename Condition>
    static bool WaitFor(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Pause();
        }
        return true;
    }

  private:
    static void Pause();
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    std::string display_;
};

}  // namespace shelltest
