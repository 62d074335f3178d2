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

// The product page's "Verify your download" table: every <tr> whose first two cells (td or th)
// are a language followed by " 64-bit", " 32-bit" or " Arm64", and exactly 64 hexadecimal digits
// in either case. A cell's text is all the text below it (markup inside is allowed), its white
// space collapsed; a cell of more than 64 UTF-16 units, or nested deeper than a cell of the site's
// ever is, leaves its row out. At most 256 rows are kept, in page order.
std::vector<Sha256TableRow> ParseSha256Table(std::string_view page);

// Whether a language name of the digest table and one of the language list mean the same
// language: compared without parentheses, letter case and surplus spaces, and with the names the
// table and the list give differently ("English International" is "English (United Kingdom)").
bool SameLanguage(std::string_view tableName, std::string_view listName);

// The site's refusal notice in a reply: the text of the element whose id is "errorModalMessage"
// (the error and its message code, such as "715-123130"), its white space collapsed; empty when
// the reply holds none.
std::string ParseRefusal(std::string_view fragment);

// Decodes a SKU's display text into `out` (zero-filled first): decimal references "&#NNN;" become
// their character, other bytes are read as UTF-8. Stops before the last unit, never splitting a
// surrogate pair.
void DecodeDisplayName(std::string_view raw, std::span<char16_t> out);

}  // namespace nimbrel
