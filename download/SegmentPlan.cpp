#include "download/SegmentPlan.h"

#include <algorithm>

uint32_t SegmentCount(int64_t size) {
    if (size <= 0) return 0;
    const int64_t count = (size + kSegmentUnit - 1) / kSegmentUnit;
    return static_cast<uint32_t>(std::min<int64_t>(count, kMaxSegments));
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
    const int64_t first = segment.start + done;
    return {first, first + std::min(segment.length - done, kRequestChunk) - 1};
}
