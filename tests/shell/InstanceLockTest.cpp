// The instance lock: one holder per name and user, free again the moment its holder ends in any
// way, and not kept alive by a child process of the holder.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/InstanceLock.h"

namespace {

// A name of its own per test run, so that parallel runs do not meet.
std::string LockName(const char* which) {
    return std::string("nimbrel-test-") + which + "-" + std::to_string(getpid());
}

// Waits for a child to report on the pipe ("1": it holds the lock).
char ReadReport(int fd) {
    char report = 0;
    return read(fd, &report, 1) == 1 ? report : 0;
}

TEST(InstanceLock, SecondCreateReportsTheHolder) {
    const std::string name = LockName("second");
    auto first = platform::InstanceLock::Create(name);
    ASSERT_TRUE(first.has_value()) << errno;
    errno = 0;
    EXPECT_FALSE(platform::InstanceLock::Create(name).has_value());
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(platform::InstanceLock::Create(name + "-other").has_value()) << "another name is free";
    first.reset();
    EXPECT_TRUE(platform::InstanceLock::Create(name).has_value()) << "free after release";
}

// A name longer than the socket address holds (a display on a host with a long name) still makes
// a lock, and two such names that differ only at the end make two.
TEST(InstanceLock, LongNamesMakeLocksOfTheirOwn) {
    const std::string stem = LockName("long") + "-" + std::string(200, 'x');
    auto first = platform::InstanceLock::Create(stem + "a");
    ASSERT_TRUE(first.has_value()) << errno;
    errno = 0;
    EXPECT_FALSE(platform::InstanceLock::Create(stem + "a").has_value());
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(platform::InstanceLock::Create(stem + "b").has_value()) << "a name that differs at the end";
}

TEST(InstanceLock, MovedLockStaysHeld) {
    const std::string name = LockName("moved");
    auto first = platform::InstanceLock::Create(name);
    ASSERT_TRUE(first.has_value());
    platform::InstanceLock moved = std::move(*first);
    first.reset();
    EXPECT_FALSE(platform::InstanceLock::Create(name).has_value());
}

TEST(InstanceLock, FreeAfterTheHolderIsKilled) {
    const std::string name = LockName("killed");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        auto lock = platform::InstanceLock::Create(name);
        const char report = lock ? '1' : '0';
        (void)!write(pipeFds[1], &report, 1);
        for (;;) pause();
    }
    close(pipeFds[1]);
    ASSERT_EQ(ReadReport(pipeFds[0]), '1');
    close(pipeFds[0]);
    EXPECT_FALSE(platform::InstanceLock::Create(name).has_value()) << "held by the child";
    kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(platform::InstanceLock::Create(name).has_value()) << "no stale lock after SIGKILL";
}

TEST(InstanceLock, ChildProcessesDoNotInheritIt) {
    const std::string name = LockName("inherit");
    auto lock = platform::InstanceLock::Create(name);
    ASSERT_TRUE(lock.has_value());
    // A program the holder starts (as a link opened in a browser would be) outlives the holder's lock.
    int execed[2];  // closed by the exec: the end of reading tells that the exec has happened
    ASSERT_EQ(pipe2(execed, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(execed[1]);
    EXPECT_EQ(ReadReport(execed[0]), 0);
    close(execed[0]);
    lock.reset();
    const bool freeAgain = platform::InstanceLock::Create(name).has_value();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(freeAgain) << "the child kept the lock alive";
}

}  // namespace
