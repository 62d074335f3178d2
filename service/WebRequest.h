// The one road by which the download-service client talks to the site and its tag service: a
// browser-like GET with the header set of its request kind, the body returned as text.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ResultCode.h"
#include "core/Settings.h"

// Which header set a request carries.
enum RequestKind : int32_t {
    kRequestProductPage = 0,  // the two sec-ch-ua lines
    kRequestTagService = 1,   // site-root Referer, then the two sec-ch-ua lines
    kRequestContentApi = 2,   // Request-Context, Request-Id, Origin, version Referer, sec-ch-ua lines
};

namespace nimbrel {

// The waits and limits of a web request. The program keeps the defaults; tests shorten the waits.
struct WebSeams {
    std::chrono::seconds connectTimeout{60};
    // A reply that delivers nothing for this long is aborted (whole seconds, at least one).
    std::chrono::seconds noDataTimeout{30};
    // A reply body larger than this fails with 22: far above any real page (the product page is
    // 100-200 KB), it keeps a server that streams without end from filling memory.
    size_t replyLimit = size_t{8} << 20;
};

inline constexpr char kUserAgent[] =
    "Mozilla/5.0 (Windows NT; Windows NT 10.0; en-US) AppleWebKit/534.6 (KHTML, like Gecko) "
    "Chrome/7.0.500.0 Safari/534.6";
// Bodies are read in pieces of this size, each handled as NUL-terminated text.
inline constexpr size_t kReadBufferSize = 65536;
// Longest request id the "Request-Id" line holds.
inline constexpr size_t kMaxRequestIdLength = 49;

// The word for a Windows version in the site's paths and referrers: 0 Windows 8.1, 1 Windows 10,
// 2 Windows 11, 3 Windows 11 for Arm64 (a page of its own); empty outside 0..3.
std::string_view PageKey(int32_t versionIndex);
// The version index of Windows 11 for Arm64, whose links are Arm64 images.
inline constexpr int32_t kWindows11Arm64 = 3;

// Where a URL leads once spaces and the scheme are stripped.
struct RequestTarget {
    bool secure = false;  // "https://": TLS with peer and host verification
    std::string host;     // text before the first "/", ":port" included
    std::string object;   // text after it, query included; "/" when the URL had no "/"
};
// Removes every space, then a leading "http://", then a leading "https://", and splits host from
// object. None when nothing is left.
std::optional<RequestTarget> SplitRequestUrl(std::string_view url);

// The header lines of a request kind, in the order they are sent (no CR LF).
// None for kind 2 with a version outside 0..3 or a request id longer than kMaxRequestIdLength.
std::optional<std::vector<std::string>> RequestHeaderLines(int32_t kind, int32_t versionIndex,
                                                           std::string_view requestId,
                                                           std::string_view siteHost);

// Collects a body the way it is read: in pieces of kReadBufferSize bytes, each appended up to its
// first NUL byte; a piece that begins with NUL ends the body.
class NulTerminatedBody {
  public:
    // Takes the room of one piece up front.
    void Reserve() { piece_.reserve(kReadBufferSize); }
    // False once the body has ended; later bytes are not wanted.
    bool Append(std::string_view bytes);
    // Takes in the last, partial piece; returns the text.
    std::string& Finish();
    bool ended() const { return ended_; }

  private:
    bool TakePiece();
    std::string piece_;
    std::string text_;
    bool ended_ = false;
};

// Sends one GET with the header lines `headers` (no CR LF; RequestHeaderLines gives a request
// kind's) and kUserAgent, and fills `response` with the body (empty after any failure). The HTTP
// status is not looked at: whatever body arrives is the answer. "https://" URLs go over TLS to
// port 443 unless the host names a port; other URLs over plain HTTP to the host's port, else 80.
// The extra CA file comes from `settings`. Any thread; requests share the process's cookies and
// connections.
// Failures: 3 no memory, 20 nothing left of the URL, 22 a reply above seams.replyLimit, 210
// request could not be set up, 212 sending or receiving failed (time-outs included).
nRet Get(std::string_view url, const std::vector<std::string>& headers, std::string& response,
         const Settings& settings, const WebSeams& seams = {});

}  // namespace nimbrel

// The text up to its first NUL without a leading UTF-8 byte-order mark; empty for a text of three
// bytes or fewer.
std::string StripUtf8Bom(std::string_view text);
