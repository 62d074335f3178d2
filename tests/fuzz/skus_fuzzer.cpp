// Content API text (SKU information) to language records. The first byte picks the site locale.
#include <cstdint>
#include <string_view>

#include "service/PageParsers.h"
#include "service/SiteLocale.h"
#include "service/WebRequest.h"
#include "tests/fuzz/FuzzChecks.h"

using namespace nimbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view locale = kSiteLocales[data[0] % kSiteLocales.size()];
    const std::string text =
        StripUtf8Bom(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    int preferred = 0;
    for (const SkuRecord& record : ParseSkus(text, locale)) {
        CheckTextField(record.id);
        CheckTextField(record.language);
        CheckTextField(record.displayName);
        preferred += record.preferred ? 1 : 0;
    }
    if (preferred > 1) std::abort();  // at most one record of a query is marked
    return 0;
}
