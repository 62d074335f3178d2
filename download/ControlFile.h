// The control file beside a download's target (`<target>.nimbrel`): which image the target holds
// part of, and which of its 512 KiB units are on the disk, so that an interrupted download can
// continue instead of starting over. A unit is recorded only after its data is synced; the file
// is replaced whole (written beside and renamed over), so a crash leaves the old record or the
// new one, and neither names data that is not there.
//
// The format is text, one field per line, the version first:
//   nimbrel-control 1
//   name Win11_25H2_English_x64.iso
//   size 7736125440
//   etag "0x8DD...."           (empty when the server sent none)
//   last-modified Tue, 30 Sep 2025 17:05:16 GMT
//   units 14756
//   bitmap 0fff...             (4 units a hexadecimal digit, the first unit the highest bit)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ResultCode.h"
#include "download/SegmentPlan.h"

namespace nimbrel {

inline constexpr int64_t kControlUnit = 512 * 1024;
inline constexpr int kControlVersion = 1;
// A control file larger than this is not ours (a 16 TiB image needs 8 MiB of bitmap digits).
inline constexpr uint64_t kLargestControlFile = 8 * 1024 * 1024 + 4096;
// The largest image a control file records (16 TiB); a larger one can't be continued.
inline constexpr int64_t kLargestRecordedSize = int64_t{8} * 1024 * 1024 * 4 * kControlUnit;

// What names an image on the server: a fresh link of the same image has the same file name and
// size, and the same ETag or Last-Modified when the server sends them.
struct ImageIdentity {
    std::string fileName;
    int64_t size = 0;
    std::string etag;
    std::string lastModified;
};

struct ControlRecord {
    ImageIdentity identity;
    std::vector<bool> units;  // ceil(size / kControlUnit) entries: true when the unit is on the disk
};

int64_t ControlUnitCount(int64_t size);

// The units wholly inside the written parts (each {start, length}, in file order; parts that meet
// count as one) of a file of `size` bytes.
std::vector<bool> UnitsCovered(const std::vector<Segment>& written, int64_t size);
// How much of `segment` lies on the disk from its start on, by the units recorded (the record of
// a download of the same size, which cut the file into the same segments).
int64_t ContinuedLength(const std::vector<bool>& units, const Segment& segment);

std::string FormatControl(const ControlRecord& record);
// Nothing when the text is not a control file of this version, or contradicts itself (a bitmap
// of another length, bits past the last unit, a field too long).
std::optional<ControlRecord> ParseControl(std::string_view text);

// Empty when the record may be continued with the image as the server names it now and a target
// of `targetSize` bytes; else why not, for the trace.
std::string WhyNotContinue(const ControlRecord& record, const ImageIdentity& now, uint64_t targetSize);

// The control file of a target path: the path with ".nimbrel" added.
std::string ControlPathOf(const std::string& targetPath);

// Reads the control file at `path`: nothing when it is missing, unreadable, too large or invalid.
std::optional<ControlRecord> ReadControl(const std::string& path);
// Writes the record to `path` whole: to a temporary file beside it, synced, then renamed over it.
nRet WriteControl(const std::string& path, const ControlRecord& record);
// Deletes the control file; a missing one is no failure.
nRet RemoveControl(const std::string& path);

}  // namespace nimbrel
