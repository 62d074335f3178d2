// Product page text to edition records and to the rows of its SHA-256 table.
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
    const auto table = ParseSha256Table(text);
    if (table.size() > 256) std::abort();
    for (const Sha256TableRow& row : table) {
        // The name cell held the language, a space and the architecture within 64 units.
        const auto units = platform::Utf8ToUtf16(row.language);
        if (row.language.empty() || !units || units->size() > 64 - 6) std::abort();
        SameLanguage(row.language, row.language);
    }
    return 0;
}
