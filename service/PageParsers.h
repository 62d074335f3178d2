// From response text to records: the product page's editions, the content API's languages (SKUs)
// and its download links. No network here, so tests and fuzzers call these directly.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service/Records.h"

// Whether a SKU language (an English name such as "English International") suits a site locale.
bool IsPreferredLanguage(std::string_view siteLocale, std::string_view language);

namespace nimbrel {

// Every <option> with a non-empty value and a child: the value is the id, the first child's raw
// text the name. Options whose id or name does not fit are left out.
std::vector<EditionRecord> ParseEditions(std::string_view page);

// Every <option> whose value, once "&quot;", "{" and "}" are removed, holds "id:" and "language:".
// The first record whose language suits `siteLocale` is marked preferred.
std::vector<SkuRecord> ParseSkus(std::string_view fragment, std::string_view siteLocale);

// Every <a> whose href names "x64" or "x32", with "&amp;" turned into "&"; flagged 64-bit when
// it names "x64".
std::vector<LinkRecord> ParseLinks(std::string_view fragment);

// The site's refusal notice in a reply: the text of the element whose id is "errorModalMessage"
// (the error and its message code, such as "715-123130"), its white space collapsed; empty when
// the reply holds none.
std::string ParseRefusal(std::string_view fragment);

// Decodes a SKU's display text into `out` (zero-filled first): decimal references "&#NNN;" become
// their character, other bytes are read as UTF-8. Stops before the last unit, never splitting a
// surrogate pair.
void DecodeDisplayName(std::string_view raw, std::span<char16_t> out);

}  // namespace nimbrel
