// From the software-download-connector API's JSON replies to records: the languages (SKUs) of an
// edition and the download links of a SKU, or the site's refusal. No network here, so tests and
// fuzzers call these directly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/Records.h"

namespace nimbrel {

// What a reply holds.
enum class ReplyOutcome {
    kRecords,  // a list (possibly empty)
    kRefused,  // the site's errors, beside the list or instead of it; `refusal` holds their text
    kInvalid,  // not JSON, or a field of the wrong type or size
};

template <class Record>
struct JsonReply {
    ReplyOutcome outcome = ReplyOutcome::kInvalid;
    std::vector<Record> records;
    std::string refusal;  // UTF-8, one line, bounded
};

// The site refuses with a list of errors, each {"Key":…,"Value":<text>,"Type":…}, at the top of the
// reply ({"Errors":[…]}) or in its validation container ({"ValidationContainer":{"Errors":[…]},
// "Skus":[]}); an error at either place is the refusal, whatever the list beside it holds. A reply
// that went through carries an empty container ("ValidationContainer":{"Errors":[]}).

// Longest refusal text kept, in bytes.
inline constexpr size_t kMaxRefusalText = 1024;

// {"Skus":[{"Id":…,"Language":…,"LocalizedLanguage":…}, …]}: id and language of at most 63 bytes,
// display name of at most 127 UTF-16 units. The first record whose language suits `siteLocale` is
// marked preferred.
JsonReply<SkuRecord> ParseSkuReply(std::string_view text, std::string_view siteLocale);

// {"ProductDownloadOptions":[{"Uri":…,"DownloadType":0|1|2}, …]}: an http(s) URL of at most 1023
// UTF-16 units; DownloadType 0 is 32-bit, 1 64-bit, 2 Arm64 (also 64-bit). Entries of another
// DownloadType name an architecture the client does not know and are left out.
JsonReply<LinkRecord> ParseLinkReply(std::string_view text);

}  // namespace nimbrel
