// The desktop session that scopes the instance lock: the display the windows go to, the X server
// it names however it is spelt, and a lock name per session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/Instance.h"
#include "platform/DesktopSession.h"

namespace {

TEST(DesktopSession, TheXServerOfADisplayValue) {
    struct Case {
        std::string_view display, want;
    };
    constexpr Case kCases[] = {
        {":0", ":0"},
        {":0.0", ":0"},
        {":0.1", ":0"},
        {":10", ":10"},
        {"unix:0", ":0"},
        {"unix:0.0", ":0"},
        {"unix/:1", ":1"},
        {"local/myhost:2.0", ":2"},
        {"localhost:10.0", "localhost:10"},
        {"LocalHost:10", "localhost:10"},
        {"tcp/LocalHost:10", "localhost:10"},
        {"Workstation.example:1.0", "workstation.example:1"},
        {"::1:0", "::1:0"},
        {"", ""},
        {"/tmp/launch-x/org.xquartz:0", "/tmp/launch-x/org.xquartz:0"},
        {"garbage", "garbage"},
        {":x", ":x"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(platform::DesktopSessionName(c.display), c.want);
    }
}

// The toolkit's "-display NAME" decides where the windows go; without it, the environment does.
TEST(DesktopSession, TheDisplayFromTheCommandLineComesFirst) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        std::string want;
    };
    const char* const environment = std::getenv("DISPLAY");
    const std::string fromEnvironment = environment == nullptr ? "" : environment;
    const Case kCases[] = {
        {"-display NAME", {"nimbrel", "-display", ":7"}, ":7"},
        {"among other arguments",
         {"nimbrel", "-tracelevel", "0", "-display", "host:3.0", "-sync"},
         "host:3.0"},
        {"no argument", {"nimbrel"}, fromEnvironment},
        {"-display without a value", {"nimbrel", "-display"}, fromEnvironment},
        {"the program's own name is no argument", {"-display", ":5"}, fromEnvironment},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<char*> args;
        for (const char* arg : c.args) args.push_back(const_cast<char*>(arg));
        EXPECT_EQ(platform::WindowDisplay(args), c.want);
    }
}

TEST(DesktopSession, EachSessionHasALockNameOfItsOwn) {
    EXPECT_EQ(InstanceLockName(":0"), InstanceLockName(":0"));
    EXPECT_NE(InstanceLockName(":0"), InstanceLockName(":1"));
    EXPECT_NE(InstanceLockName(":0"), InstanceLockName("localhost:0"));
    EXPECT_TRUE(InstanceLockName(":1").starts_with(kInstanceLockName));
}

}  // namespace
