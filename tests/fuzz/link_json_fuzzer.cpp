// Connector API JSON (download links) to link records or the site's refusal.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/JsonReplies.h"
#include "service/WebRequest.h"
#include "tests/fuzz/FuzzChecks.h"

using namespace nimbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The byte-order mark is removed before parsing, so input with and without one reaches the
    // same parser.
    const std::string text = StripUtf8Bom(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto reply = ParseLinkReply(text);
    for (const LinkRecord& record : reply.records) {
        CheckTextField(record.url);
        const std::u16string_view url(record.url);
        if (!url.starts_with(u"https://") && !url.starts_with(u"http://")) std::abort();
        if (record.is64Bit != 0 && record.is64Bit != 1) std::abort();
    }
    // Records may appear only in a reply whose outcome is kRecords.
    if (reply.outcome != ReplyOutcome::kRecords && !reply.records.empty()) std::abort();
    CheckRefusal(reply.refusal);
    return 0;
}
