#include "download/ReplyCheck.h"

#include <algorithm>
#include <charconv>

#include "platform/AsciiText.h"

namespace nimbrel {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           platform::EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

// A non-negative decimal number that makes up the whole text.
std::optional<int64_t> Number(std::string_view text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || text.empty())
        return std::nullopt;
    return value;
}

// The value of a "Name: value" line when its name is `name` (any letter case).
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view name) {
    if (!StartsWithNoCase(line, name) || line.size() <= name.size() || line[name.size()] != ':')
        return std::nullopt;
    return platform::TrimBlanks(line.substr(name.size() + 1));
}

}  // namespace

void ReplyHeaders::OnHeaderLine(std::string_view line) {
    if (StartsWithNoCase(line, "HTTP/")) {
        Reset();
        const auto space = line.find(' ');
        if (space != std::string_view::npos)
            status_ = static_cast<int>(Number(line.substr(space + 1, 3)).value_or(0));
        return;
    }
    if (const auto length = HeaderValue(line, "Content-Length")) {
        contentLength_ = Number(*length);
        return;
    }
    // "bytes first-last/total", the total possibly "*".
    const auto range = HeaderValue(line, "Content-Range");
    if (!range || !StartsWithNoCase(*range, "bytes ")) return;
    const std::string_view rangeText = platform::TrimBlanks(range->substr(6));
    const auto dash = rangeText.find('-');
    const auto slash = rangeText.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return;
    rangeFirst_ = Number(rangeText.substr(0, dash));
    rangeTotal_ = Number(rangeText.substr(slash + 1));
}

bool IsExpectedReply(const ReplyHeaders& reply, const ExpectedReply& expected) {
    if (expected.ranged) {
        return reply.status() == 206 && reply.rangeFirst() == expected.first &&
               reply.rangeTotal().value_or(expected.fileSize) == expected.fileSize;
    }
    if (reply.status() < 200 || reply.status() > 299) return false;
    // The whole file: from byte 0, and as long as the probe said (a longer body is another file).
    return reply.rangeFirst().value_or(0) == 0 &&
           reply.rangeTotal().value_or(expected.fileSize) == expected.fileSize &&
           reply.contentLength().value_or(expected.fileSize) == expected.fileSize;
}

}  // namespace nimbrel
