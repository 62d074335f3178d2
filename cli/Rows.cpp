/*
 * Turns service records into printable rows and prints them, either as tab-separated lines or as a
 * JSON array. It also turns the user's edition, language and architecture choices into a row
 * index. Each Choose function gives the default index when nothing was asked and the first
 * matching row when something was. Otherwise it gives a UsageError that lists what is available.
 * Text goes through OneLine for tab output and JsonString for JSON, so a field's content cannot
 * add columns, lines or break the JSON.
 */
#include "cli/Rows.h"

#include <algorithm>

#include "platform/AsciiText.h"
#include "platform/TextConversion.h"
#include "service/SiteRoad.h"

namespace nimbrel {

namespace {

// Elements are joined by commas with none trailing; a count of zero prints "[]".
void PrintJsonArray(std::FILE* out, size_t count, auto&& objectAt) {
    std::fputc('[', out);
    for (size_t i = 0; i < count; ++i) std::fprintf(out, "%s%s", i == 0 ? "" : ",", objectAt(i).c_str());
    std::fputs("]\n", out);
}

// A field of a tab-separated line: tabs and line breaks become spaces.
std::string OneLine(std::string text) {
    std::ranges::replace_if(
        text, [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

// The row the user asked for, or the default when there is none to find.
std::variant<size_t, UsageError> ByDefault(size_t count, size_t byDefault, const char* what) {
    // A default past the end falls back to the last row; e.g. count 3 with byDefault 5 gives index
    // 2.
    if (count == 0) return UsageError{std::string("there is no ") + what + " to choose from"};
    return std::min(byDefault, count - 1);
}

UsageError NotAvailable(const std::string& what, const std::string& wanted, const std::string& available) {
    return UsageError{"unknown " + what + " \"" + wanted + "\"; available:\n" + available};
}

}  // namespace

std::vector<EditionRow> EditionRows(std::span<const EditionRecord> records) {
    std::vector<EditionRow> rows;
    for (const auto& r : records)
        rows.push_back({platform::FieldToUtf8(r.id), platform::FieldToUtf8(r.name)});
    return rows;
}

std::vector<LanguageRow> LanguageRows(std::span<const SkuRecord> records) {
    std::vector<LanguageRow> rows;
    for (const auto& r : records)
        rows.push_back({platform::FieldToUtf8(r.id), platform::FieldToUtf8(r.language),
                        platform::FieldToUtf8(r.displayName), r.preferred});
    return rows;
}

std::vector<LinkRow> LinkRows(std::span<const LinkRecord> records, int32_t versionIndex,
                              std::span<const std::optional<Sha256Bytes>> published) {
    std::vector<LinkRow> rows;
    for (size_t i = 0; i < records.size(); ++i) {
        const Architecture arch = ArchitectureOf(records[i], versionIndex);
        // published may be shorter than records; a missing or empty entry leaves sha256 "", which
        // prints as null in JSON and as an empty column.
        const bool hasDigest = i < published.size() && published[i].has_value();
        rows.push_back({arch == Architecture::kArm64   ? "arm64"
                        : arch == Architecture::k64Bit ? "64"
                                                       : "32",
                        platform::FieldToUtf8(records[i].url), hasDigest ? DigestHex(*published[i]) : ""});
    }
    return rows;
}

std::string DigestHex(const Sha256Bytes& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // High nibble first, in lowercase: a byte 0xAB becomes "ab", so a 32-byte digest gives 64
    // digits.
    for (const uint8_t byte : digest) hex += {kDigits[byte >> 4], kDigits[byte & 15]};
    return hex;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

void PrintRows(std::FILE* out, std::span<const EditionRow> rows, bool json) {
    if (json) {
        PrintJsonArray(out, rows.size(), [&](size_t i) {
            return "{\"id\":" + JsonString(rows[i].id) + ",\"name\":" + JsonString(rows[i].name) + "}";
        });
        return;
    }
    for (const auto& row : rows)
        std::fprintf(out, "%s\t%s\n", OneLine(row.id).c_str(), OneLine(row.name).c_str());
}

void PrintRows(std::FILE* out, std::span<const LanguageRow> rows, bool json) {
    if (json) {
        PrintJsonArray(out, rows.size(), [&](size_t i) {
            const auto& r = rows[i];
            return "{\"id\":" + JsonString(r.id) + ",\"language\":" + JsonString(r.language) +
                   ",\"name\":" + JsonString(r.name) + ",\"preferred\":" + (r.preferred ? "true" : "false") +
                   "}";
        });
        return;
    }
    for (const auto& r : rows)
        std::fprintf(out, "%s\t%s\t%s\t%s\n", OneLine(r.id).c_str(), OneLine(r.language).c_str(),
                     OneLine(r.name).c_str(), r.preferred ? "*" : "");
}

void PrintRows(std::FILE* out, std::span<const LinkRow> rows, bool json) {
    if (json) {
        PrintJsonArray(out, rows.size(), [&](size_t i) {
            const auto& r = rows[i];
            return "{\"arch\":" + JsonString(r.arch) + ",\"url\":" + JsonString(r.url) +
                   ",\"sha256\":" + (r.sha256.empty() ? "null" : JsonString(r.sha256)) + "}";
        });
        return;
    }
    for (const auto& row : rows)
        std::fprintf(out, "%s\t%s\t%s\n", OneLine(row.arch).c_str(), OneLine(row.url).c_str(),
                     OneLine(row.sha256).c_str());
}

std::variant<size_t, UsageError> ChooseEdition(std::span<const EditionRow> rows,
                                               const std::optional<std::string>& id, size_t byDefault) {
    if (!id) return ByDefault(rows.size(), byDefault, "edition");
    // Edition ids match exactly and case-sensitively.
    const auto found = std::ranges::find(rows, *id, &EditionRow::id);
    if (found != rows.end()) return static_cast<size_t>(found - rows.begin());
    std::string available;
    for (const auto& row : rows) available += "  " + OneLine(row.id) + "\t" + OneLine(row.name) + "\n";
    return NotAvailable("edition", *id, available);
}

std::variant<size_t, UsageError> ChooseLanguage(std::span<const LanguageRow> rows,
                                                const std::optional<std::string>& language,
                                                size_t byDefault) {
    if (!language) return ByDefault(rows.size(), byDefault, "language");
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == *language || platform::EqualsIgnoreAsciiCase(rows[i].language, *language)) return i;
    std::string available;
    for (const auto& row : rows)
        available += "  " + OneLine(row.id) + "\t" + OneLine(row.language) + "\t" + OneLine(row.name) + "\n";
    return NotAvailable("language", *language, available);
}

std::variant<size_t, UsageError> ChooseLink(std::span<const LinkRow> rows,
                                            const std::optional<std::string>& arch, size_t byDefault) {
    if (!arch) return ByDefault(rows.size(), byDefault, "architecture");
    // Matches the exact strings "64", "32" or "arm64" from LinkRows; the first link with that arch
    // is taken.
    const auto found = std::ranges::find(rows, *arch, &LinkRow::arch);
    if (found != rows.end()) return static_cast<size_t>(found - rows.begin());
    std::string available;
    // The list names only the architectures, one per link, so an architecture can appear more than
    // once.
    for (const auto& row : rows) available += "  " + row.arch + "\n";
    return NotAvailable("architecture", *arch, available);
}

}  // namespace nimbrel
