#include "service/JsonReplies.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "platform/TextConversion.h"
#include "service/PageParsers.h"

namespace nimbrel {

namespace {

using Json = nlohmann::json;

// The replies are flat; anything nested deeper is dropped while parsing, so a hostile reply can
// build no deep tree.
constexpr int kMaxDepth = 8;
// What a narrow id or language may hold: the link query sends them back as 63 bytes at most.
constexpr size_t kMaxNarrowId = 63;

// A parsed reply, or nothing when the text is not one JSON object.
std::optional<Json> ParseObject(std::string_view text) {
    const Json::parser_callback_t shallow = [](int depth, Json::parse_event_t event, Json&) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        return !(opens && depth > kMaxDepth);
    };
    Json reply = Json::parse(text, shallow, /*allow_exceptions=*/false);
    if (!reply.is_object()) return std::nullopt;
    return reply;
}

// A member that is a string without control characters (a NUL or line break inside an id, name
// or URL is no text of the site's); nothing otherwise.
std::optional<std::string_view> TextMember(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    const std::string& text = it->get_ref<const std::string&>();
    if (std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return std::nullopt;
    return text;
}

// Converts into a record's field; false when empty or too long for it.
bool Fill(std::span<char16_t> field, std::optional<std::string_view> text, size_t maxBytes = SIZE_MAX) {
    return text && text->size() <= maxBytes && platform::Utf8ToUtf16(*text, field).has_value();
}

// The error list at `name` of `object`; nothing when there is none or it is no array.
const Json* ErrorList(const Json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto errors = object.find(name);
    if (errors == object.end() || !errors->is_array()) return nullptr;
    return &*errors;
}

// The site's refusal as one line of text: the "Value" of every error at the top ("Errors") and in
// the validation container ("ValidationContainer": {"Errors": [...]}), in that order. Nothing
// when neither place holds an error (a reply that went through carries an empty container).
std::optional<std::string> RefusalText(const Json& reply) {
    const Json* lists[2] = {ErrorList(reply, "Errors"), nullptr};
    if (const auto container = reply.find("ValidationContainer"); container != reply.end())
        lists[1] = ErrorList(*container, "Errors");
    if (std::ranges::all_of(lists, [](const Json* list) { return !list || list->empty(); }))
        return std::nullopt;
    std::string text;
    for (const Json* errors : lists) {
        if (!errors) continue;
        for (const Json& error : *errors) {
            if (!error.is_object()) continue;
            const auto value = error.find("Value");
            if (value == error.end() || !value->is_string()) continue;
            if (!text.empty()) text += ' ';
            text += value->get_ref<const std::string&>();
        }
    }
    std::ranges::replace_if(
        text, [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    if (text.size() > kMaxRefusalText) {
        // Cut before a continuation byte never splits a character.
        size_t end = kMaxRefusalText;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text.resize(end);
    }
    return text;
}

// The common shape of both replies: a refusal, or an array under `listName` whose entries `make`
// turns into records (nothing: invalid data; a record with `skip` set: left out).
template <class Record, class Make>
JsonReply<Record> ParseList(std::string_view text, const char* listName, Make make) {
    JsonReply<Record> reply;
    try {
        const auto json = ParseObject(text);
        if (!json) return reply;
        if (auto refusal = RefusalText(*json)) {
            reply.outcome = ReplyOutcome::kRefused;
            reply.refusal = std::move(*refusal);
            return reply;
        }
        const auto list = json->find(listName);
        if (list == json->end() || !list->is_array()) return reply;
        for (const Json& entry : *list) {
            if (!entry.is_object()) return {};
            bool skip = false;
            std::optional<Record> record = make(entry, skip);
            if (!record) return {};
            if (!skip) reply.records.push_back(*record);
        }
        reply.outcome = ReplyOutcome::kRecords;
    } catch (const std::exception&) {
        return {};  // out of memory on the way: the reply can't be used
    }
    return reply;
}

// DownloadType as a small number; nothing when it is missing or not an integer.
std::optional<int64_t> DownloadType(const Json& entry) {
    const auto it = entry.find("DownloadType");
    if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned())
        return static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), INT64_MAX));
    return it->get<int64_t>();
}

}  // namespace

JsonReply<SkuRecord> ParseSkuReply(std::string_view text, std::string_view siteLocale) {
    bool marked = false;
    return ParseList<SkuRecord>(text, "Skus", [&](const Json& entry, bool&) {
        std::optional<SkuRecord> none;
        SkuRecord record{};
        const auto language = TextMember(entry, "Language");
        if (!Fill(record.id, TextMember(entry, "Id"), kMaxNarrowId) ||
            !Fill(record.language, language, kMaxNarrowId) ||
            !Fill(record.displayName, TextMember(entry, "LocalizedLanguage")))
            return none;
        if (!marked) marked = record.preferred = IsPreferredLanguage(siteLocale, *language);
        return std::optional(record);
    });
}

JsonReply<LinkRecord> ParseLinkReply(std::string_view text) {
    return ParseList<LinkRecord>(text, "ProductDownloadOptions", [](const Json& entry, bool& skip) {
        std::optional<LinkRecord> none;
        LinkRecord record{};
        const auto uri = TextMember(entry, "Uri");
        const auto type = DownloadType(entry);
        if (!uri || !type || !(uri->starts_with("https://") || uri->starts_with("http://"))) return none;
        if (!Fill(record.url, uri)) return none;
        skip = *type < 0 || *type > 2;
        record.is64Bit = *type == 0 ? 0 : 1;
        return std::optional(record);
    });
}

}  // namespace nimbrel
