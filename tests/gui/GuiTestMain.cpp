// The GUI tests' entry: one toolkit application for the whole run, on the display the test runs
// on (tests/gui/with-xvfb.sh gives each test an Xvfb of its own).
#include <gtest/gtest.h>

#include "tests/gui/GuiTestApp.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    guitest::TestApp app(argc, argv);
    return RUN_ALL_TESTS();
}
