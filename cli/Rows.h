// The three listings as the tool prints them: UTF-8 rows made from the service's records.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "cli/Options.h"

struct EditionRow {
    std::string id, name;
};
struct LanguageRow {
    std::string id, language, name;
    bool preferred = false;
};
struct LinkRow {
    std::string arch;  // "64" or "32"
    std::string url;
};

// Plain output is one tab-separated line per row; JSON is one array of objects.
void PrintRows(std::FILE* out, std::span<const EditionRow> rows, bool json);
void PrintRows(std::FILE* out, std::span<const LanguageRow> rows, bool json);
void PrintRows(std::FILE* out, std::span<const LinkRow> rows, bool json);

// A JSON string literal (with quotes) for UTF-8 text.
std::string JsonString(std::string_view text);

// The choices the window makes, or the user's: each gives the row index, or a usage error that
// lists what is available.
std::variant<size_t, UsageError> ChooseEdition(std::span<const EditionRow> rows,
                                               const std::optional<std::string>& id);
std::variant<size_t, UsageError> ChooseLanguage(std::span<const LanguageRow> rows,
                                                const std::optional<std::string>& language);
std::variant<size_t, UsageError> ChooseLink(std::span<const LinkRow> rows,
                                            const std::optional<std::string>& arch);
