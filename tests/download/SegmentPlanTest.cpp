#include "download/SegmentPlan.h"

#include <gtest/gtest.h>

namespace {

using namespace nimbrel;

constexpr int64_t kMiB = int64_t{1} << 20;

TEST(SegmentPlanTest, OneSegmentPerStarted16MiBUpToTwenty) {
    struct Case {
        const char* name;
        int64_t size;
        uint32_t want;
    };
    constexpr Case kCases[] = {
        {"empty", 0, 0},
        {"one byte", 1, 1},
        {"16 MiB", 16 * kMiB, 1},
        {"16 MiB + 1", 16 * kMiB + 1, 2},
        {"19 x 16 MiB", 19 * 16 * kMiB, 19},
        {"19 x 16 MiB + 1", 19 * 16 * kMiB + 1, 20},
        {"a 6 GiB image", 6 * 1024 * kMiB, 20},
        {"a size near 2^63", INT64_MAX, 20},
        {"a size a unit short of 2^63", INT64_MAX - kSegmentUnit + 2, 20},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SegmentCount(c.size), c.want);
    }
}

TEST(SegmentPlanTest, EqualSegmentsAndTheLastTakesTheRemainder) {
    const auto two = SplitIntoSegments(16 * kMiB + 1, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].start, 0);
    EXPECT_EQ(two[0].length, 8388608);
    EXPECT_EQ(two[1].start, 8388608);
    EXPECT_EQ(two[1].length, 8388609);

    constexpr int64_t kSize = 6 * 1024 * kMiB + 7;
    const auto twenty = SplitIntoSegments(kSize, 20);
    ASSERT_EQ(twenty.size(), 20u);
    int64_t next = 0;
    for (const auto& segment : twenty) {
        EXPECT_EQ(segment.start, next);
        next += segment.length;
    }
    EXPECT_EQ(next, kSize);
    EXPECT_EQ(twenty.back().length, kSize / 20 + kSize % 20);
}

// Sizes near 2^63 split into twenty segments that cover the file exactly, without overflow.
TEST(SegmentPlanTest, TheLargestSizesSplitWithoutOverflow) {
    const auto twenty = SplitIntoSegments(INT64_MAX, 20);
    ASSERT_EQ(twenty.size(), 20u);
    EXPECT_EQ(twenty.back().start + twenty.back().length, INT64_MAX);
    const ByteRange last = NextRequestRange(twenty.back(), twenty.back().length - 1);
    EXPECT_EQ(last.first, INT64_MAX - 1);
    EXPECT_EQ(last.last, INT64_MAX - 1);
}

TEST(SegmentPlanTest, PermilleIsExactAndNeverOverflows) {
    struct Case {
        int64_t part, whole;
        uint32_t want;
    };
    constexpr int64_t kHalf = INT64_MAX / 2;
    constexpr Case kCases[] = {
        {0, 1000, 0},
        {999, 1000, 999},
        {1000, 1000, 1000},
        {1, 3, 333},
        {2, 3, 666},
        {5, 0, 0},    // no size: nothing to report
        {-1, 10, 0},  // nothing written
        {INT64_MAX, INT64_MAX, 1000},
        {INT64_MAX - 1, INT64_MAX, 999},
        {kHalf, INT64_MAX, 499},  // INT64_MAX is odd: half of it is a hair under a half
        {kHalf + 1, INT64_MAX, 500},
        {INT64_MAX / 1000 * 999, INT64_MAX, 998},
        {INT64_MAX / 3, INT64_MAX, 333},
        {INT64_MAX, INT64_MAX / 2 + 1, 1999},  // more than the whole, as a restarted segment may count
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.part << " of " << c.whole);
        EXPECT_EQ(Permille(c.part, c.whole), c.want);
    }
}

// A request asks for everything the segment still lacks, from its first missing byte.
TEST(SegmentPlanTest, ARequestAsksForTheRestOfTheSegment) {
    const Segment segment{0, 1000000};
    struct Case {
        int64_t done, first, last;
    };
    constexpr Case kCases[] = {{0, 0, 999999}, {524288, 524288, 999999}, {999999, 999999, 999999}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.done);
        const ByteRange range = NextRequestRange(segment, c.done);
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.last, c.last);
    }
    const ByteRange later = NextRequestRange({8388608, 8388609}, 8388608);
    EXPECT_EQ(later.first, 16777216);
    EXPECT_EQ(later.last, 16777216);
}

// Progress is counted in 512 KiB units: a segment of 1,000,000 bytes has two, the second complete
// only with the last byte.
TEST(SegmentPlanTest, UnitsOf512KiBCountAsTheyComplete) {
    const Segment segment{4096, 1000000};
    struct Case {
        int64_t done, units;
    };
    constexpr Case kCases[] = {{0, 0}, {524287, 0}, {524288, 1}, {999999, 1}, {1000000, 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.done);
        EXPECT_EQ(UnitsDone(segment, c.done), c.units);
    }
    EXPECT_EQ(UnitsDone({0, 1048576}, 1048576), 2);
}

}  // namespace
