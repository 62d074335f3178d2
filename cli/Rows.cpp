#include "cli/Rows.h"

#include <algorithm>

#include "platform/Platform.h"

namespace {

void PrintJsonArray(std::FILE* out, size_t count, auto&& objectAt) {
    std::fputc('[', out);
    for (size_t i = 0; i < count; ++i) std::fprintf(out, "%s%s", i == 0 ? "" : ",", objectAt(i).c_str());
    std::fputs("]\n", out);
}

UsageError NotAvailable(const std::string& what, const std::string& wanted, const std::string& available) {
    return UsageError{"unknown " + what + " \"" + wanted + "\"; available:\n" + available};
}

}  // namespace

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
    for (const auto& row : rows) std::fprintf(out, "%s\t%s\n", row.id.c_str(), row.name.c_str());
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
        std::fprintf(out, "%s\t%s\t%s\t%s\n", r.id.c_str(), r.language.c_str(), r.name.c_str(),
                     r.preferred ? "*" : "");
}

void PrintRows(std::FILE* out, std::span<const LinkRow> rows, bool json) {
    if (json) {
        PrintJsonArray(out, rows.size(), [&](size_t i) {
            return "{\"arch\":" + JsonString(rows[i].arch) + ",\"url\":" + JsonString(rows[i].url) + "}";
        });
        return;
    }
    for (const auto& row : rows) std::fprintf(out, "%s\t%s\n", row.arch.c_str(), row.url.c_str());
}

std::variant<size_t, UsageError> ChooseEdition(std::span<const EditionRow> rows,
                                               const std::optional<std::string>& id) {
    if (rows.empty()) return UsageError{"there is no edition to choose from"};
    if (!id) return rows.size() - 1;  // the window selects the last edition
    const auto found = std::ranges::find(rows, *id, &EditionRow::id);
    if (found != rows.end()) return static_cast<size_t>(found - rows.begin());
    std::string available;
    for (const auto& row : rows) available += "  " + row.id + "\t" + row.name + "\n";
    return NotAvailable("edition", *id, available);
}

std::variant<size_t, UsageError> ChooseLanguage(std::span<const LanguageRow> rows,
                                                const std::optional<std::string>& language) {
    if (!language) {
        // The window selects the preferred language (the last marked one), else the first.
        size_t chosen = 0;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].preferred) chosen = i;
        return chosen;
    }
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == *language || platform::EqualsIgnoreAsciiCase(rows[i].language, *language)) return i;
    std::string available;
    for (const auto& row : rows) available += "  " + row.id + "\t" + row.language + "\t" + row.name + "\n";
    return NotAvailable("language", *language, available);
}

std::variant<size_t, UsageError> ChooseLink(std::span<const LinkRow> rows,
                                            const std::optional<std::string>& arch) {
    if (!arch) return size_t{0};
    const auto found = std::ranges::find(rows, *arch, &LinkRow::arch);
    if (found != rows.end()) return static_cast<size_t>(found - rows.begin());
    std::string available;
    for (const auto& row : rows) available += "  " + row.arch + "\n";
    return NotAvailable("architecture", *arch, available);
}
