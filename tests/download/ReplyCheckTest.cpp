/*
 * Checks IsExpectedReply, which decides whether a reply's body is the data that was asked for.
 * Each case feeds raw header lines, CRLF included, one at a time to ReplyHeaders::OnHeaderLine,
 * then judges the result against an ExpectedReply. A range request is met only by a 206 whose
 * Content-Range starts at the asked byte and whose total is the file's size or "*". A whole-file
 * request is met by a 200 whose Content-Length is the size or absent. After a redirect, or any
 * later status line, only the last reply counts.
 */
#include "download/ReplyCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace nimbrel;

constexpr int64_t kSize = 2000000;
// A range request starting at byte 524288 of the 2,000,000-byte file.
constexpr ExpectedReply kRangeAt524288{true, 524288, kSize};
// A request for the whole file, from byte 0.
constexpr ExpectedReply kWholeFile{false, 0, kSize};

TEST(ReplyCheckTest, DataOnlyWhenItIsWhatWasAsked) {
    struct Case {
        const char* name;
        // The header lines in the order they arrive, with their line ends.
        std::vector<std::string> lines;
        ExpectedReply expected;
        bool want;
    };
    const Case kCases[] = {
        {"206 at the asked byte",
         {"HTTP/1.1 206 Partial Content\r\n", "Content-Range: bytes 524288-1048575/2000000\r\n", "\r\n"},
         kRangeAt524288,
         true},
        {"header names in any letter case",
         {"HTTP/1.1 206 Partial Content\r\n", "content-range: BYTES 524288-1048575/2000000\r\n"},
         kRangeAt524288,
         true},
        {"size of the file not known to the server",
         {"HTTP/1.1 206 Partial Content\r\n", "Content-Range: bytes 524288-1048575/*\r\n"},
         kRangeAt524288,
         true},
        {"206 after a redirect",
         {"HTTP/1.1 302 Found\r\n", "Location: /x\r\n", "\r\n", "HTTP/1.1 206 Partial Content\r\n",
          "Content-Range: bytes 524288-1048575/2000000\r\n"},
         kRangeAt524288,
         true},
        {"206 at another byte",
         {"HTTP/1.1 206 Partial Content\r\n", "Content-Range: bytes 528384-1052671/2000000\r\n"},
         kRangeAt524288,
         false},
        {"206 of another file",
         {"HTTP/1.1 206 Partial Content\r\n", "Content-Range: bytes 524288-1048575/3000000\r\n"},
         kRangeAt524288,
         false},
        {"206 without a range", {"HTTP/1.1 206 Partial Content\r\n"}, kRangeAt524288, false},
        {"the whole file to a range request",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 2000000\r\n"},
         kRangeAt524288,
         false},
        {"an error page",
         {"HTTP/1.1 503 Service Unavailable\r\n", "Content-Length: 120\r\n"},
         kRangeAt524288,
         false},
        {"a range, then an error after it",
         {"HTTP/1.1 206 Partial Content\r\n", "Content-Range: bytes 524288-1048575/2000000\r\n",
          "HTTP/1.1 503 Service Unavailable\r\n"},
         kRangeAt524288,
         false},
        {"the whole file", {"HTTP/1.1 200 OK\r\n", "Content-Length: 2000000\r\n"}, kWholeFile, true},
        {"the whole file without a length", {"HTTP/1.1 200 OK\r\n"}, kWholeFile, true},
        {"a longer file", {"HTTP/1.1 200 OK\r\n", "Content-Length: 2000001\r\n"}, kWholeFile, false},
        {"a part that does not start at 0",
         {"HTTP/1.1 206 Partial Content\r\n", "Content-Range: bytes 10-1999999/2000000\r\n"},
         kWholeFile,
         false},
        {"not found", {"HTTP/1.1 404 Not Found\r\n", "Content-Length: 2000000\r\n"}, kWholeFile, false},
        {"nothing at all", {}, kWholeFile, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ReplyHeaders reply;
        for (const auto& line : c.lines) reply.OnHeaderLine(line);
        // A fresh ReplyHeaders per case, so no state carries between cases.
        EXPECT_EQ(IsExpectedReply(reply, c.expected), c.want);
    }
}

}  // namespace
