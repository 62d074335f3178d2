/*
 * Tests the control record that lets an interrupted download go on: it must read back exactly as
 * it was written, refuse text that is not a valid record, and allow a continue only for the same
 * image and a target long enough for its units. The last test checks which units count as on the
 * disk for a set of written segments, and how much of each segment's head a continue may skip.
 */
#include "download/ControlFile.h"

#include <gtest/gtest.h>

namespace {

using nimbrel::ControlRecord;
using nimbrel::kControlUnit;

// Builds a record for a fixed image identity with one flag per unit of `size`, setting only the
// units listed in `on`; an index in `on` must be below the unit count.
ControlRecord Record(int64_t size, std::vector<int64_t> on) {
    ControlRecord record{{"Win11_English_x64.iso", size, "\"0x8DD1\"", "Tue, 30 Sep 2025 17:05:16 GMT"}, {}};
    record.units.assign(static_cast<size_t>(nimbrel::ControlUnitCount(size)), false);
    for (const int64_t u : on) record.units[static_cast<size_t>(u)] = true;
    return record;
}

TEST(ControlFile, ARecordReadsBackAsItWasWritten) {
    // The sizes are a single byte, exactly one unit, one byte past nine units, and a size above 32
    // bits; the first and last units are set, and when the count is 1 both name unit 0.
    for (const int64_t size : {int64_t{1}, kControlUnit, 9 * kControlUnit + 1, int64_t{7736125440}}) {
        SCOPED_TRACE(size);
        const ControlRecord record = Record(size, {0, nimbrel::ControlUnitCount(size) - 1});
        const auto read = nimbrel::ParseControl(nimbrel::FormatControl(record));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->identity.fileName, record.identity.fileName);
        EXPECT_EQ(read->identity.size, size);
        EXPECT_EQ(read->identity.etag, record.identity.etag);
        EXPECT_EQ(read->identity.lastModified, record.identity.lastModified);
        EXPECT_EQ(read->units, record.units);
    }
}

TEST(ControlFile, TextThatIsNotAValidRecordIsRefused) {
    const std::string good = nimbrel::FormatControl(Record(9 * kControlUnit + 1, {1, 2}));  // 10 units
    struct Case {
        const char* name;
        std::string text;
    };
    // Replaces the first occurrence of `from` in the good text; if `from` is not there, find gives
    // npos and replace throws out_of_range.
    auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const Case kCases[] = {
        {"empty", ""},
        {"another version", replaced("nimbrel-control 1", "nimbrel-control 2")},
        {"cut short", good.substr(0, good.size() - 3)},
        {"no last line end", good.substr(0, good.size() - 1)},
        {"a line more", good + "x\n"},
        {"a bitmap of another length", replaced("bitmap 600", "bitmap 6000")},
        {"a unit past the end", replaced("bitmap 600", "bitmap 601")},
        {"a unit count that does not fit the size", replaced("units 10", "units 11")},
        {"a size that is no number", replaced("size ", "size x")},
        {"upper-case digits", replaced("bitmap 600", "bitmap 6A0")},
        {"no name", replaced("name Win11_English_x64.iso", "name ")},
        {"a name too long", replaced("name Win11", "name " + std::string(2000, 'a'))},
    };
    // The unchanged text must parse, so that each refusal below comes from its single change.
    ASSERT_TRUE(nimbrel::ParseControl(good).has_value());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(nimbrel::ParseControl(c.text).has_value());
    }
}

// Units 0, 1 and 5 are set, so the last recorded unit ends at 6 units: a target of 6 units
// continues, and one byte less does not.
TEST(ControlFile, ARecordIsContinuedOnlyWithTheSameImageAndATargetThatHoldsItsUnits) {
    const int64_t size = 10 * kControlUnit;
    const ControlRecord record = Record(size, {0, 1, 5});
    struct Case {
        const char* name;
        nimbrel::ImageIdentity now;
        uint64_t targetSize;
        bool continues;
    };
    const auto& was = record.identity;
    const Case kCases[] = {
        {"the same image", was, static_cast<uint64_t>(size), true},
        {"a target that ends after the last unit recorded", was, 6 * kControlUnit, true},
        {"no ETag now", {was.fileName, size, "", was.lastModified}, static_cast<uint64_t>(size), true},
        {"no dates at all", {was.fileName, size, was.etag, ""}, static_cast<uint64_t>(size), true},
        {"another name", {"other.iso", size, was.etag, was.lastModified}, static_cast<uint64_t>(size), false},
        {"another size",
         {was.fileName, size + 1, was.etag, was.lastModified},
         static_cast<uint64_t>(size),
         false},
        {"another ETag",
         {was.fileName, size, "\"0x8DD2\"", was.lastModified},
         static_cast<uint64_t>(size),
         false},
        {"another date",
         {was.fileName, size, was.etag, "Wed, 1 Oct 2025"},
         static_cast<uint64_t>(size),
         false},
        {"a target shorter than the units", was, 6 * kControlUnit - 1, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // An empty reason means the record may be continued.
        EXPECT_EQ(nimbrel::WhyNotContinue(record, c.now, c.targetSize).empty(), c.continues);
    }
}

// Units count as on the disk only when wholly inside the written parts; parts that meet join.
TEST(ControlFile, UnitsOnTheDiskAndWhereSegmentsGoOn) {
    // Eight full units plus 100 bytes makes 9 units; unit 8 holds only 100 bytes.
    const int64_t size = 8 * kControlUnit + 100;  // 9 units, the last one short
    const std::vector<nimbrel::Segment> written = {
        {0, 3 * kControlUnit / 2},                       // unit 0, half of 1
        {3 * kControlUnit, 3 * kControlUnit / 2},        // unit 3, half of 4
        {6 * kControlUnit + 10, 2 * kControlUnit - 10},  // units 7; 6 misses its first bytes
        {8 * kControlUnit, 100},                         // meets the part before: unit 8
    };
    // Unit 6 lacks its first 10 bytes and stays false, but unit 7 is whole. The last two segments
    // meet at 8 units, so the short unit 8 is whole as well.
    const std::vector<bool> want = {true, false, false, true, false, false, false, true, true};
    EXPECT_EQ(nimbrel::UnitsCovered(written, size), want);

    struct Case {
        nimbrel::Segment segment;
        int64_t done;
    };
    // Each case gives the length of the segment's head that is already on the disk. For example, a
    // segment starting at half a unit ends that head at the end of unit 0, which is half a unit
    // later; the head also never runs past the segment's own length.
    const Case kCases[] = {
        {{0, 3 * kControlUnit}, kControlUnit},
        {{kControlUnit / 2, 3 * kControlUnit}, kControlUnit / 2},  // starts inside unit 0
        {{3 * kControlUnit, kControlUnit / 2}, kControlUnit / 2},  // shorter than its unit
        {{4 * kControlUnit, kControlUnit}, 0},
        // Its first unit is shared and not whole, but the next one is on the disk: so is its head.
        {{5 * kControlUnit / 2, kControlUnit}, kControlUnit},
        {{13 * kControlUnit / 2, 3 * kControlUnit / 2 + 100}, 3 * kControlUnit / 2 + 100},
        {{7 * kControlUnit, kControlUnit + 100}, kControlUnit + 100},
    };
    for (const auto& c : kCases) {
        // Every case starts at a different offset, so the start alone identifies a failing case.
        SCOPED_TRACE(c.segment.start);
        EXPECT_EQ(nimbrel::ContinuedLength(want, c.segment), c.done);
    }
}

}  // namespace
