// Product page text to edition records.
#include <cstdint>
#include <string_view>

#include "service/PageParsers.h"
#include "service/WebRequest.h"
#include "tests/fuzz/FuzzChecks.h"

using namespace nimbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = StripUtf8Bom(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const EditionRecord& record : ParseEditions(text)) {
        CheckTextField(record.id);
        CheckTextField(record.name);
        if (record.id[0] == u'\0' || record.name[0] == u'\0') std::abort();  // empty ones are skipped
    }
    return 0;
}
