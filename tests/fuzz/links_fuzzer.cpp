// Content API text (download links) to link records.
#include <cstdint>
#include <string_view>

#include "service/PageParsers.h"
#include "service/WebRequest.h"
#include "tests/fuzz/FuzzChecks.h"

using namespace nimbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = StripUtf8Bom(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const LinkRecord& record : ParseLinks(text)) {
        CheckTextField(record.url);
        const std::u16string_view url(record.url);
        // is64Bit must be 1 exactly when the URL contains x64. For example, a URL holding x32 but
        // not x64 must carry 0.
        const bool x64 = url.find(u"x64") != std::u16string_view::npos;
        if (record.is64Bit != (x64 ? 1 : 0)) std::abort();
        // A URL with neither x64 nor x32 aborts, so every link ParseLinks returns must name one of
        // them.
        if (!x64 && url.find(u"x32") == std::u16string_view::npos) std::abort();
    }
    return 0;
}
