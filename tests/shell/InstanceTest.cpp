// The single-instance rule with the trace log open: a first start holds the lock and leaves no
// failure line. The logging library sits beside this program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "app/Instance.h"
#include "core/TraceLog.h"
#include "platform/DesktopSession.h"
#include "platform/TextConversion.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(Instance, AFirstStartHoldsTheLockAndTracesNothing) {
    testsupport::TempDir dir;
    const auto log = dir / "Nimbrel.log";
    const std::wstring path = *platform::Utf8ToWide(log.string());
    ASSERT_EQ(LogOpen(path.c_str(), kLogFileLimit, kLogTotalLimit), 0u);
    // A display of this test's own: the user's own desktop and its running copy stay out of it.
    const std::string display = "nimbrel-test-" + std::to_string(getpid()) + ":0";
    std::optional<platform::InstanceLock> lock;
    const bool another = RunOnlyoneInstance(display, lock);
    LogClose();

    EXPECT_FALSE(another);
    EXPECT_TRUE(lock.has_value());
    errno = 0;
    EXPECT_FALSE(
        platform::InstanceLock::Create(InstanceLockName(platform::DesktopSessionName(display))).has_value())
        << "the lock is held";
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(testsupport::ReadFile(log), "") << "a start that went well traces no failure";
}

}  // namespace
