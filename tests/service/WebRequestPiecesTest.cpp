// The pieces of a web request that need no server: URL handling, header sets, body reading and
// the byte-order mark.
#include <gtest/gtest.h>

#include <string>

#include "service/WebRequest.h"

namespace {

using namespace nimbrel;

TEST(SplitRequestUrl, StripsSpacesAndSchemeAndSplitsHostFromObject) {
    struct Case {
        const char* name;
        std::string_view url;
        bool secure;
        std::string_view host, object;
    };
    const Case cases[] = {
        {"https page", "https://www.example.test/en-us/software-download/windows11", true, "www.example.test",
         "en-us/software-download/windows11"},
        {"plain with port", "http://localhost:8080/a?b=c", false, "localhost:8080", "a?b=c"},
        {"host only", "https://localhost:8443", true, "localhost:8443", "/"},
        {"trailing slash", "https://host/", true, "host", ""},
        {"no scheme", "host/x", false, "host", "x"},
        {"spaces anywhere", "https://ho st/a b?language=English International", true, "host",
         "ab?language=EnglishInternational"},
        {"http then https", "http://https://host/x", true, "host", "x"},
        {"scheme is case-sensitive", "HTTPS://host/x", false, "HTTPS:", "/host/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = SplitRequestUrl(c.url);
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->secure, c.secure);
        EXPECT_EQ(target->host, c.host);
        EXPECT_EQ(target->object, c.object);
    }
}

TEST(SplitRequestUrl, NothingLeftIsNoTarget) {
    for (const std::string_view url : {"", "   ", "http://", "https://", "http://https://", " https:// "}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(SplitRequestUrl(url).has_value());
    }
}

TEST(RequestHeaderLines, EachKindHasItsSetInOrder) {
    using Lines = std::vector<std::string>;
    const Lines secChUa = {"sec-ch-ua-mobile: ?1", "sec-ch-ua-platform: \"Android\""};
    EXPECT_EQ(RequestHeaderLines(kRequestProductPage, 0, "", "site.test"), secChUa);
    EXPECT_EQ(RequestHeaderLines(7, 9, "", "site.test"), secChUa);

    Lines tag = {"Referer: https://site.test:8443/"};
    tag.insert(tag.end(), secChUa.begin(), secChUa.end());
    EXPECT_EQ(RequestHeaderLines(kRequestTagService, 0, "|abcde.fghij", "site.test:8443"), tag);

    const char* const keys[] = {"windows8ISO", "windows10ISO", "windows11", "windows11arm64"};
    for (int32_t version = 0; version < 4; ++version) {
        SCOPED_TRACE(version);
        Lines api = {"Request-Context: appId=cid-v1:8d382e83-7976-2fa1-4170-978843a28150",
                     "Request-Id: |abcde.fghij", "Origin: https://site.test",
                     std::string("Referer: https://site.test/software-download/") + keys[version] + "/"};
        api.insert(api.end(), secChUa.begin(), secChUa.end());
        EXPECT_EQ(RequestHeaderLines(kRequestContentApi, version, "|abcde.fghij", "site.test"), api);
    }
}

TEST(RequestHeaderLines, ContentApiRefusesWhatItsLinesCannotHold) {
    EXPECT_FALSE(RequestHeaderLines(kRequestContentApi, 4, "|abcde.fghij", "h").has_value());
    EXPECT_FALSE(RequestHeaderLines(kRequestContentApi, -1, "|abcde.fghij", "h").has_value());
    EXPECT_TRUE(RequestHeaderLines(kRequestContentApi, 2, std::string(49, 'x'), "h").has_value());
    EXPECT_FALSE(RequestHeaderLines(kRequestContentApi, 2, std::string(50, 'x'), "h").has_value());
}

TEST(StripUtf8Bom, RemovesTheMarkAndNeedsMoreThanThreeBytes) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    const Case cases[] = {
        {"three bytes", "abc", ""},
        {"mark alone", "\xEF\xBB\xBF", ""},
        {"mark and one", "\xEF\xBB\xBFx", "x"},
        {"no mark", "abcd", "abcd"},
        {"mark not at start", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
        {"up to the first NUL", std::string("abcd\0ef", 7), "abcd"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripUtf8Bom(c.in), c.out);
    }
}

// The body is read in 64 KiB pieces, each taken up to its first NUL; a piece that starts with
// NUL ends the body.
TEST(NulTerminatedBody, HandlesEachPieceAsText) {
    const std::string piece(kReadBufferSize, 'a');
    struct Case {
        const char* name;
        std::vector<std::string> chunks;  // as the transfer delivers them
        std::string want;
    };
    std::string nulInFirstPiece = piece;
    nulInFirstPiece[10] = '\0';
    const Case cases[] = {
        {"small", {"hello", " world"}, "hello world"},
        {"empty", {}, ""},
        {"starts with NUL", {std::string("\0abc", 4)}, ""},
        {"NUL inside drops the rest of that piece", {nulInFirstPiece, "tail"}, std::string(10, 'a') + "tail"},
        {"second piece starting with NUL ends the body", {piece, std::string("\0more", 5)}, piece},
        {"chunks across a piece boundary", {piece.substr(1), "ab", "c"}, piece.substr(1) + "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NulTerminatedBody body;
        for (const auto& chunk : c.chunks) body.Append(chunk);
        EXPECT_EQ(body.Finish(), c.want);
    }
}

TEST(NulTerminatedBody, WantsNothingAfterItEnded) {
    NulTerminatedBody body;
    const std::string first = "abc" + std::string(kReadBufferSize - 3, 'x');
    EXPECT_TRUE(body.Append(first));
    EXPECT_FALSE(body.ended());
    EXPECT_FALSE(body.Append(std::string(kReadBufferSize, '\0')));
    EXPECT_TRUE(body.ended());
    EXPECT_FALSE(body.Append("more"));
    EXPECT_EQ(body.Finish(), first);
}

TEST(WebGet, FailsBeforeAnyNetworkWhenNothingIsLeftOfTheUrl) {
    for (const std::string_view url : {"http://", "https://", "  "}) {
        SCOPED_TRACE(url);
        std::string response = "stale";
        const nRet r = Get(url, {}, response, {});
        EXPECT_EQ(MessageIndexOf(r), kMsgInvalidPath);
        EXPECT_TRUE(response.empty());
    }
}

TEST(WebGet, RefusesUrlsThatCannotBeRequested) {
    // A host libcurl cannot parse, and credentials smuggled into the host part.
    for (const std::string_view url : {"https://[::1/x", "https://user:secret@localhost/x"}) {
        SCOPED_TRACE(url);
        std::string response = "stale";
        const nRet r = Get(url, {}, response, {});
        EXPECT_EQ(MessageIndexOf(r), kMsgNetwork);
        EXPECT_TRUE(response.empty());
    }
}

}  // namespace
