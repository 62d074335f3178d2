// How a file is cut into segments and a segment into requests.
#pragma once

#include <cstdint>
#include <vector>

namespace nimbrel {

inline constexpr int64_t kSegmentUnit = int64_t{1} << 24;  // one segment per started 16 MiB
inline constexpr uint32_t kMaxSegments = 20;
// The unit in which a segment's progress and its back-off are counted: each whole unit received
// counts as a successful request, though one request asks for the rest of the segment at once.
inline constexpr int64_t kRequestChunk = 524288;

struct Segment {
    int64_t start;
    int64_t length;
};

// ceil(size / 16 MiB), at most 20; 0 for an empty size.
uint32_t SegmentCount(int64_t size);
// part × 1000 / whole, rounded down and without overflow for any sizes; 0 when whole is not positive.
uint32_t Permille(int64_t part, int64_t whole);
// `count` segments of size / count bytes; the last one takes the remainder.
std::vector<Segment> SplitIntoSegments(int64_t size, uint32_t count);

// The inclusive byte range of the next request of a segment that has `done` of `length` bytes:
// everything it still lacks. One request per segment keeps its connection busy; requests of one
// unit each would leave it idle for a round trip per unit.
struct ByteRange {
    int64_t first;
    int64_t last;
};
ByteRange NextRequestRange(const Segment& segment, int64_t done);
// The units of a segment complete once `done` of its bytes are written; the last, shorter unit
// counts when the segment is whole.
int64_t UnitsDone(const Segment& segment, int64_t done);

}  // namespace nimbrel
