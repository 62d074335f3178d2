// The GUI tests' entry: one toolkit application for the whole run, on the display the test runs
// on (tests/gui/with-xvfb.sh gives each test an Xvfb of its own).
#include <gtest/gtest.h>

#include <cstring>

#include "tests/gui/GuiTestApp.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) return RUN_ALL_TESTS();
    guitest::TestApp app(argc, argv);
    return RUN_ALL_TESTS();
}
