/*
 * Keeps a download's progress in a small text record beside the target. UnitsCovered turns the
 * parts written so far into one flag per fixed-size unit, and WriteControl stores them with the
 * image's identity. ReadControl and ParseControl read them back, strictly, and WhyNotContinue
 * decides whether the record still fits. ContinuedLength then tells each segment how many of its
 * bytes are already done.
 */
#include "download/ControlFile.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <new>

#include "core/TraceSite.h"
#include "download/FileIOWin32.h"
#include "platform/FileReplace.h"
#include "platform/SystemError.h"
#include "platform/TextConversion.h"

namespace nimbrel {

namespace {

constexpr TraceSite kTrace{".\\ControlFile"};
constexpr std::string_view kMagic = "nimbrel-control";
// The longest name, ETag or date worth keeping; servers send far shorter ones.
constexpr size_t kLongestField = 1024;

// The next line of `text` (without its end), moving `at` past it.
std::optional<std::string_view> NextLine(std::string_view text, size_t& at) {
    if (at >= text.size()) return std::nullopt;
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;  // every line ends, the last one too
    const std::string_view line = text.substr(at, end - at);
    // Moving past the newline lets the next call start on the following line; at == text.size()
    // after the last line is how ParseControl knows nothing trails.
    at = end + 1;
    return line;
}

// The value of the next line, "key value" (the value may be empty: "key ").
std::optional<std::string_view> NextField(std::string_view text, size_t& at, std::string_view key,
                                          size_t longest = kLongestField) {
    const auto line = NextLine(text, at);
    // The key must be followed by exactly one space, so "names x" does not pass for "name" and a
    // bare "name" fails. Everything after that space, spaces included, is the value.
    if (!line || !line->starts_with(key) || line->size() <= key.size() || (*line)[key.size()] != ' ')
        return std::nullopt;
    const std::string_view value = line->substr(key.size() + 1);
    if (value.size() > longest) return std::nullopt;
    return value;
}

std::optional<int64_t> NextNumber(std::string_view text, size_t& at, std::string_view key) {
    const auto field = NextField(text, at, key);
    if (!field) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(field->data(), field->data() + field->size(), value);
    // from_chars takes no leading space or plus sign, and anything after the digits fails the end
    // check. A minus sign parses, but the value < 0 test refuses it.
    if (error != std::errc() || end != field->data() + field->size() || value < 0) return std::nullopt;
    return value;
}

std::optional<int> HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return std::nullopt;
}

bool Clean(std::string_view value) {
    // A newline or carriage return would split a field over two lines, and a zero would end it
    // early, so no field holding one is written.
    return std::none_of(value.begin(), value.end(),
                        [](char c) { return c == '\n' || c == '\r' || c == '\0'; });
}

}  // namespace

int64_t ControlUnitCount(int64_t size) {
    // Rounds up: a size of two units and one byte needs three units, the last one short.
    return size <= 0 ? 0 : size / kControlUnit + (size % kControlUnit != 0 ? 1 : 0);
}

std::vector<bool> UnitsCovered(const std::vector<Segment>& written, int64_t size) {
    std::vector<bool> units(static_cast<size_t>(ControlUnitCount(size)), false);
    for (size_t i = 0; i < written.size();) {
        // One run of parts that meet: [first, end).
        const int64_t first = written[i].start;
        int64_t end = first + written[i].length;
        // Parts merge only while each starts where the last ended, so `written` is expected sorted
        // by start; a gap or an overlap starts a new run.
        for (++i; i < written.size() && written[i].start == end; ++i) end += written[i].length;
        // Rounded up, so a run starting inside a unit leaves that unit unmarked: its head may
        // belong to another run that is not whole.
        const int64_t firstUnit = first / kControlUnit + (first % kControlUnit != 0 ? 1 : 0);
        for (int64_t u = firstUnit; u < static_cast<int64_t>(units.size()); ++u) {
            // Example: size 2.5U with run [0, 2.5U) marks units 0, 1 and 2, the last ending at
            // size. Run [0, 1.5U) marks only unit 0.
            if (std::min((u + 1) * kControlUnit, size) > end) break;
            units[static_cast<size_t>(u)] = true;
        }
    }
    return units;
}

int64_t ContinuedLength(const std::vector<bool>& units, const Segment& segment) {
    const auto marked = [&](int64_t unit) {
        return unit < static_cast<int64_t>(units.size()) && units[static_cast<size_t>(unit)];
    };
    int64_t unit = segment.start / kControlUnit;
    int64_t done = 0;
    if (segment.start % kControlUnit != 0 && !marked(unit)) {
        // The segment starts inside a unit it shares with the one before, which was not whole. A
        // segment is written from its start on without gaps, so when its next unit is on the disk
        // its head is too (the same size always gives the same segments).
        done = std::min((unit + 1) * kControlUnit - segment.start, segment.length);
        if (done == segment.length || !marked(unit + 1)) return 0;
        ++unit;
    }
    // Each marked unit extends the known prefix to its end, clipped to the segment. Example: a
    // segment at 0 of length 2.5U with units 0 and 1 marked gives 2U.
    while (done < segment.length && marked(unit)) {
        done = std::min((unit + 1) * kControlUnit - segment.start, segment.length);
        ++unit;
    }
    return done;
}

std::string FormatControl(const ControlRecord& record) {
    const ImageIdentity& id = record.identity;
    std::string text = std::string(kMagic) + " " + std::to_string(kControlVersion) + "\n";
    text += "name " + id.fileName + "\n";
    text += "size " + std::to_string(id.size) + "\n";
    text += "etag " + id.etag + "\n";
    text += "last-modified " + id.lastModified + "\n";
    text += "units " + std::to_string(record.units.size()) + "\n";
    text += "bitmap ";
    constexpr char kDigits[] = "0123456789abcdef";
    // Four units go in each hex digit, the first unit in the top bit. Units 1,0,1,1,1 give "b8",
    // with the unused low bits of the last digit left zero.
    for (size_t i = 0; i < record.units.size(); i += 4) {
        int digit = 0;
        for (size_t bit = 0; bit < 4; ++bit)
            if (i + bit < record.units.size() && record.units[i + bit]) digit |= 8 >> bit;
        text += kDigits[digit];
    }
    text += "\n";
    return text;
}

std::optional<ControlRecord> ParseControl(std::string_view text) {
    if (text.size() > kLargestControlFile) return std::nullopt;
    size_t at = 0;
    const auto version = NextLine(text, at);
    // The first line must be exactly the magic and this build's version, so a record of another
    // version is refused rather than read differently.
    if (!version || *version != std::string(kMagic) + " " + std::to_string(kControlVersion))
        return std::nullopt;
    const auto name = NextField(text, at, "name");
    const auto size = NextNumber(text, at, "size");
    const auto etag = NextField(text, at, "etag");
    const auto modified = NextField(text, at, "last-modified");
    const auto units = NextNumber(text, at, "units");
    const auto bitmap = NextField(text, at, "bitmap", kLargestControlFile);
    if (!name || name->empty() || !size || *size == 0 || !etag || !modified || !units || !bitmap)
        return std::nullopt;
    // No text may follow the bitmap line, and the unit count must agree with the size, so a record
    // changed in one field alone is refused.
    if (at != text.size() || *units != ControlUnitCount(*size)) return std::nullopt;
    if (static_cast<int64_t>(bitmap->size()) != (*units + 3) / 4) return std::nullopt;
    ControlRecord record;
    record.identity.fileName = *name;
    record.identity.size = *size;
    record.identity.etag = *etag;
    record.identity.lastModified = *modified;
    record.units.assign(static_cast<size_t>(*units), false);
    for (size_t i = 0; i < bitmap->size(); ++i) {
        const auto digit = HexDigit((*bitmap)[i]);
        if (!digit) return std::nullopt;
        for (size_t bit = 0; bit < 4; ++bit) {
            if ((*digit & (8 >> bit)) == 0) continue;
            // Padding bits past the last unit must be zero, as FormatControl writes them.
            if (4 * i + bit >= record.units.size()) return std::nullopt;  // a unit past the end
            record.units[4 * i + bit] = true;
        }
    }
    return record;
}

std::string WhyNotContinue(const ControlRecord& record, const ImageIdentity& now, uint64_t targetSize) {
    const ImageIdentity& was = record.identity;
    if (was.fileName != now.fileName) return "the link names another file";
    if (was.size != now.size) return "the image's size changed";
    // ETag and Last-Modified are compared only when both sides have one; a value missing on either
    // side is not a mismatch.
    if (!was.etag.empty() && !now.etag.empty() && was.etag != now.etag) return "the image's ETag changed";
    if (!was.lastModified.empty() && !now.lastModified.empty() && was.lastModified != now.lastModified)
        return "the image's Last-Modified changed";
    // Every unit recorded must lie inside the target as it is now.
    for (size_t u = record.units.size(); u-- > 0;) {
        if (!record.units[u]) continue;
        const int64_t end = std::min<int64_t>(static_cast<int64_t>(u + 1) * kControlUnit, was.size);
        if (static_cast<uint64_t>(end) > targetSize) return "the target is shorter than the units recorded";
        break;
    }
    return {};
}

std::string ControlPathOf(const std::string& targetPath) {
    return targetPath + ".nimbrel";
}

std::optional<ControlRecord> ReadControl(const std::string& path) {
    const auto widePath = platform::Utf8ToUtf16(path);
    if (!widePath) return std::nullopt;
    CFileIOWin32 file;
    // Any failure, from a missing file to a short read, gives no record, so a caller sees an
    // unreadable record just as it sees none.
    if (!IsSuccess(file.Open(widePath->c_str(), kOpenRead))) return std::nullopt;
    uint64_t size = 0;
    if (!IsSuccess(file.GetSize(&size)) || size > kLargestControlFile) return std::nullopt;
    std::string text(size, '\0');
    uint32_t read = 0;
    if (!IsSuccess(file.ReadAt(0, text.data(), static_cast<uint32_t>(size), &read)) || read != size)
        return std::nullopt;
    file.Close();
    return ParseControl(text);
}

nRet WriteControl(const std::string& path, const ControlRecord& record) {
    const ImageIdentity& id = record.identity;
    if (!Clean(id.fileName) || !Clean(id.etag) || !Clean(id.lastModified))
        return kTrace.FailWith(kMsgInvalidData, platform::kErrorInvalidParameter);
    const std::string text = FormatControl(record);
    // The text is written beside the record and moved over it only after a complete write and
    // close, so the record at `path` is left as it was when any earlier step fails.
    const std::string temporary = path + ".new";
    const auto wideTemporary = platform::Utf8ToUtf16(temporary);
    if (!wideTemporary) return kTrace.FailWith(kMsgInvalidString, platform::kErrorInvalidParameter);
    {
        CFileIOWin32 file;
        if (const nRet r = file.Open(wideTemporary->c_str(), kOpenCreateAlways); !IsSuccess(r))
            return kTrace.Up(r);
        uint32_t written = 0;
        if (const nRet r = file.WriteAt(0, text.data(), static_cast<uint32_t>(text.size()), &written);
            !IsSuccess(r))
            return kTrace.Up(r);
        // Closing syncs: the record is on the disk before it takes the old one's place.
        if (const nRet r = file.Close(); !IsSuccess(r)) return kTrace.Up(r);
    }
    if (!platform::MoveFileOver(temporary, path)) return kTrace.Fail(kMsgWriteFile);
    return 0;
}

nRet RemoveControl(const std::string& path) {
    if (!platform::RemoveFile(path)) return kTrace.Fail(kMsgWriteFile);
    return 0;
}

}  // namespace nimbrel
