// Connector API JSON (SKU information) to language records or the site's refusal. The first byte
// picks the site locale.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/TextConversion.h"
#include "service/JsonReplies.h"
#include "service/SiteLocale.h"
#include "service/WebRequest.h"
#include "tests/fuzz/FuzzChecks.h"

using namespace nimbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view locale = kSiteLocales[data[0] % kSiteLocales.size()];
    const std::string text =
        StripUtf8Bom(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    const auto reply = ParseSkuReply(text, locale);
    int preferred = 0;
    for (const SkuRecord& record : reply.records) {
        CheckTextField(record.id);
        CheckTextField(record.language);
        CheckTextField(record.displayName);
        // The link query sends id and language back as narrow text of at most 63 bytes.
        for (const char16_t* field : {record.id, record.language}) {
            const auto narrow = platform::Utf16ToUtf8(std::u16string_view(field));
            if (!narrow || narrow->empty() || narrow->size() > 63) std::abort();
        }
        preferred += record.preferred ? 1 : 0;
    }
    if (preferred > 1) std::abort();  // at most one record of a query is marked
    if (reply.outcome != ReplyOutcome::kRecords && !reply.records.empty()) std::abort();
    CheckRefusal(reply.refusal);
    return 0;
}
