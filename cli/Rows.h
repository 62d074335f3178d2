// The three listings as the tool prints them: UTF-8 rows made from the service's records.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include <vector>

#include "cli/Options.h"
#include "service/Records.h"

namespace nimbrel {

struct EditionRow {
    std::string id, name;
};
struct LanguageRow {
    std::string id, language, name;
    bool preferred = false;
};
struct LinkRow {
    std::string arch;  // "64", "32" or "arm64"
    std::string url;
    std::string sha256 = {};  // what Microsoft publishes for the image, lower-case hex; empty for none
};

// The records as UTF-8 rows.
std::vector<EditionRow> EditionRows(std::span<const EditionRecord> records);
std::vector<LanguageRow> LanguageRows(std::span<const SkuRecord> records);
// Link rows say "64", "32" or "arm64", as nimbrel::ArchitectureOf decides for the links of the
// version (its index), and carry the published SHA-256 of the record at the same index in
// `published` (none beyond its end).
std::vector<LinkRow> LinkRows(std::span<const LinkRecord> records, int32_t versionIndex,
                              std::span<const std::optional<Sha256Bytes>> published = {});
// 64 lower-case hexadecimal digits, as sha256sum writes a digest.
std::string DigestHex(const Sha256Bytes& digest);

// Plain output is one tab-separated line per row (a tab or line break inside a field is written as
// a space, so that a row stays one line); JSON is one array of objects. A link's published
// SHA-256 is its row's last field (empty without one), "sha256" in JSON (null without one).
void PrintRows(std::FILE* out, std::span<const EditionRow> rows, bool json);
void PrintRows(std::FILE* out, std::span<const LanguageRow> rows, bool json);
void PrintRows(std::FILE* out, std::span<const LinkRow> rows, bool json);

// A JSON string literal (with quotes) for UTF-8 text.
std::string JsonString(std::string_view text);

// The user's choice, or `byDefault` (nimbrel::ToolDefaults) without one: each gives the row index,
// or a usage error that lists what is available.
std::variant<size_t, UsageError> ChooseEdition(std::span<const EditionRow> rows,
                                               const std::optional<std::string>& id, size_t byDefault);
std::variant<size_t, UsageError> ChooseLanguage(std::span<const LanguageRow> rows,
                                                const std::optional<std::string>& language, size_t byDefault);
std::variant<size_t, UsageError> ChooseLink(std::span<const LinkRow> rows,
                                            const std::optional<std::string>& arch, size_t byDefault);

}  // namespace nimbrel
