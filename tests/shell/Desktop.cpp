#include "tests/shell/Desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/support/TestSupport.h"

namespace shelltest {
namespace {

void StopProcess(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Xvfb on a free display number, which it writes to `-displayfd`; empty when it did not start.
std::string StartServer(pid_t& pid) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    pid = fork();
    if (pid == 0) {
        dup2(fds[1], 3);  // dup2 clears close-on-exec on the copy
        // -noreset: without a window manager the server would reset when its last client leaves.
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-noreset", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

}  // namespace

Desktop::Desktop(bool withWindowManager) {
    display_ = StartServer(server_);
    if (display_.empty() || !withWindowManager) return;
    windowManager_ = fork();
    if (windowManager_ == 0) {
        setenv("DISPLAY", display_.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Ready once its event loop answers: it announces itself on the root window early in its
    // start-up, and discards what clients asked before its loop runs (a window mapped then stays
    // unmapped). So ask it to switch desktops until it has done so, and switch back.
    const auto switched = [this](const char* desktop) {
        Query({"xdotool", "set_desktop", desktop});
        return WaitFor(
            [&] {
                return Query({"xdotool", "get_desktop"}) == std::string(desktop) + "\n";
            },
            std::chrono::seconds(2));
    };
    const bool managed = WaitFor([&] { return switched("1"); }) && WaitFor([&] { return switched("0"); });
    if (!managed) display_.clear();
}

Desktop::~Desktop() {
    StopProcess(windowManager_);
    StopProcess(server_);
}

std::string Desktop::Query(const std::vector<std::string>& argv, int* status) const {
    const auto result = testsupport::Run(argv, {{"DISPLAY", display_}}, std::chrono::seconds(30));
    if (status != nullptr) *status = result.status;
    return result.out;
}

std::vector<std::string> Desktop::VisibleWindows(const std::string& title) const {
    std::istringstream ids(Query({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}));
    std::vector<std::string> windows;
    for (std::string id; ids >> id;) windows.push_back(id);
    return windows;
}

void Desktop::Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace shelltest
