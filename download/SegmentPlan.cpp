#include "download/SegmentPlan.h"

#include <algorithm>

namespace nimbrel {

uint32_t SegmentCount(int64_t size) {
    if (size <= 0) return 0;
    // Rounded up without adding to the size first: a size near 2^63 must not overflow.
    const int64_t count = size / kSegmentUnit + (size % kSegmentUnit != 0 ? 1 : 0);
    return static_cast<uint32_t>(std::min<int64_t>(count, kMaxSegments));
}

uint32_t Permille(int64_t part, int64_t whole) {
    if (whole <= 0 || part <= 0) return 0;
    const auto p = static_cast<uint64_t>(part);
    const auto w = static_cast<uint64_t>(whole);
    if (p <= UINT64_MAX / 1000) return static_cast<uint32_t>(p * 1000 / w);
    // part × 1000 needs more than 64 bits. Whole multiples of `whole` first; then the rest r < w
    // times 1000 by shift and add, keeping r × (bits so far) = quotient × w + remainder with
    // remainder < w < 2^63, so that neither doubling nor adding r can overflow.
    const uint64_t r = p % w;
    uint64_t quotient = 0;
    uint64_t remainder = 0;
    for (int bit = 9; bit >= 0; --bit) {  // 1000 < 2^10
        quotient *= 2;
        remainder *= 2;
        if (remainder >= w) {
            remainder -= w;
            ++quotient;
        }
        if (((1000u >> bit) & 1u) != 0) {
            remainder += r;
            if (remainder >= w) {
                remainder -= w;
                ++quotient;
            }
        }
    }
    return static_cast<uint32_t>(p / w * 1000 + quotient);
}

std::vector<Segment> SplitIntoSegments(int64_t size, uint32_t count) {
    std::vector<Segment> segments;
    if (count == 0) return segments;
    const int64_t segmentSize = size / count;
    segments.reserve(count);
    for (uint32_t j = 0; j < count; ++j) segments.push_back({segmentSize * j, segmentSize});
    segments.back().length = size - segmentSize * (count - 1);
    return segments;
}

ByteRange NextRequestRange(const Segment& segment, int64_t done) {
    return {segment.start + done, segment.start + segment.length - 1};
}

int64_t UnitsDone(const Segment& segment, int64_t done) {
    if (done >= segment.length)
        return segment.length / kRequestChunk + (segment.length % kRequestChunk != 0 ? 1 : 0);
    return done / kRequestChunk;
}

}  // namespace nimbrel
