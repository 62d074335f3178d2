// How a file is cut into segments and a segment into requests.
#pragma once

#include <cstdint>
#include <vector>

namespace nimbrel {

inline constexpr int64_t kSegmentUnit = int64_t{1} << 24;  // one segment per started 16 MiB
inline constexpr uint32_t kMaxSegments = 20;
inline constexpr int64_t kRequestChunk = 524288;  // bytes per ranged request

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

// The inclusive byte range of the next request of a segment that has `done` of `length` bytes.
struct ByteRange {
    int64_t first;
    int64_t last;
};
ByteRange NextRequestRange(const Segment& segment, int64_t done);

}  // namespace nimbrel
