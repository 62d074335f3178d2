// The check script's text to its two tokens: whatever the script, tokens are short runs of the
// characters they are made of, so they go into a URL unescaped.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/ConnectorFlow.h"

using namespace nimbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto tokens = ParseCheckScript(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!tokens) return 0;
    if (tokens->w.empty() || tokens->w.size() > 256 || tokens->rticks.empty() || tokens->rticks.size() > 20)
        std::abort();
    for (const char c : tokens->w)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) std::abort();
    for (const char c : tokens->rticks)
        if (c < '0' || c > '9') std::abort();
    return 0;
}
