// Whether the answer to a segment request is the data that was asked for. A ranged request wants
// 206 with a Content-Range that starts at the requested byte (and names the probed size); an
// unranged one wants 2xx carrying the whole file from byte 0. Anything else — an error page, a
// full body to a range request, a range at another offset — is a failed request, and none of its
// bytes may reach the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nimbrel {

class ReplyHeaders {
  public:
    // One header line as libcurl hands it over (with its line end). A status line starts a new
    // response (a redirect or an interim answer came first), forgetting what was seen before.
    void OnHeaderLine(std::string_view line);
    void Reset() { *this = ReplyHeaders{}; }

    int status() const { return status_; }
    std::optional<int64_t> rangeFirst() const { return rangeFirst_; }
    std::optional<int64_t> rangeTotal() const { return rangeTotal_; }
    std::optional<int64_t> contentLength() const { return contentLength_; }

  private:
    int status_ = 0;
    std::optional<int64_t> rangeFirst_;
    std::optional<int64_t> rangeTotal_;  // none for "*"
    std::optional<int64_t> contentLength_;
};

struct ExpectedReply {
    bool ranged;
    int64_t first;     // the first byte asked for (0 when unranged)
    int64_t fileSize;  // the size the probe found
};

bool IsExpectedReply(const ReplyHeaders& reply, const ExpectedReply& expected);

}  // namespace nimbrel
