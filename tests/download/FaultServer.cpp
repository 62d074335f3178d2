/*
 * Serves each loopback connection on a thread of its own. The acceptor polls the listener in short
 * slices that watch its stop token. Each connection thread reads up to the blank line ending the
 * head, parses it, numbers and logs the request under the mutex, hands a Connection to the test's
 * handler and then ends its writing side. The destructor stops the acceptor, then the connection
 * threads, and closes the listener last. Head, Reply and ReplyIgnoringRanges build the bytes a
 * handler sends.
 */
#include "tests/download/FaultServer.h"

#include "tests/download/FaultSockets.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace faultserver {

namespace {

// Closes the socket on every way out of Serve, early returns included; copies are deleted so it is
// closed once.
class SocketCloser {
  public:
    explicit SocketCloser(intptr_t socket) : socket_(socket) {}
    ~SocketCloser() { sockets::Close(socket_); }
    SocketCloser(const SocketCloser&) = delete;
    SocketCloser& operator=(const SocketCloser&) = delete;

  private:
    intptr_t socket_;
};

// The leading decimal digits of text, or none for empty text, no digits or an overflow; "12x"
// gives 12.
std::optional<int64_t> Number(std::string_view text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

// "GET /file HTTP/1.1" and the header lines, up to the blank line.
std::optional<Request> ParseRequest(std::string_view head) {
    Request request;
    const auto lineEnd = head.find("\r\n");
    const std::string_view first = head.substr(0, lineEnd);
    // A request line without two spaces, such as "GET /file", is refused and the handler is never
    // called.
    const auto space1 = first.find(' ');
    const auto space2 = first.find(' ', space1 + 1);
    if (space1 == std::string_view::npos || space2 == std::string_view::npos) return std::nullopt;
    request.method = first.substr(0, space1);
    request.target = first.substr(space1 + 1, space2 - space1 - 1);
    for (size_t at = lineEnd + 2; at < head.size();) {
        const auto end = std::min(head.find("\r\n", at), head.size());
        std::string line(head.substr(at, end - at));
        at = end + 2;
        std::transform(line.begin(), line.end(), line.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        constexpr std::string_view kRange = "range: bytes=";
        if (!line.starts_with(kRange)) continue;
        const std::string_view rangeText = std::string_view(line).substr(kRange.size());
        const auto dash = rangeText.find('-');
        // Example: "bytes=100-199" gives 100 and 199, "bytes=100-" gives 100 and no last, and
        // "bytes=-500" gives no first, which Reply answers as if no range were asked.
        request.rangeFirst = Number(rangeText.substr(0, dash));
        if (dash != std::string_view::npos && dash + 1 < rangeText.size())
            request.rangeLast = Number(rangeText.substr(dash + 1));
    }
    return request;
}

std::string_view Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

}  // namespace

void Connection::Send(std::string_view bytes) {
    // A client that neither reads nor hangs up must not keep the server from stopping.
    while (!bytes.empty() && sockets::WaitWritable(socket_, stop_)) {
        // Sends what the socket takes at once, retries on kNotNow, and returns quietly when the
        // client went away or the stop is requested, leaving the rest unsent.
        const int64_t n = sockets::SendSome(socket_, bytes);
        if (n == sockets::kNotNow) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void Connection::Reset() {
    sockets::Reset(socket_);
}

void Connection::StallUntilStopped() {
    sockets::WaitForHangUp(socket_, stop_);
}

// port_ is filled before the acceptor starts; on failure the constructor throws before any thread
// exists.
Server::Server(Handler handler) : handler_(std::move(handler)) {
    listener_ = sockets::ListenOnLoopback(port_);
    if (listener_ == sockets::kNone) throw std::runtime_error("fault server: no socket");
    acceptor_ = std::jthread([this](std::stop_token stop) { Accept(std::move(stop)); });
}

Server::~Server() {
    // Stopping the acceptor first means no connection thread is added while the others are being
    // stopped.
    acceptor_.request_stop();
    acceptor_.join();
    {
        const std::lock_guard guard(mutex_);
        for (auto& connection : connections_) connection.request_stop();
    }
    // Joined outside the lock, since a connection thread may still need mutex_ to log its request;
    // each sees its stop within one poll slice.
    connections_.clear();  // joins
    sockets::Close(listener_);
}

std::string Server::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<Request> Server::Log() const {
    const std::lock_guard guard(mutex_);
    return log_;
}

void Server::Accept(std::stop_token stop) {
    while (sockets::WaitReadable(listener_, stop)) {
        const intptr_t socket = sockets::AcceptOne(listener_);
        if (socket == sockets::kNone) continue;
        const std::lock_guard guard(mutex_);
        connections_.emplace_back(
            [this, socket](std::stop_token connectionStop) { Serve(socket, std::move(connectionStop)); });
    }
}

void Server::Serve(intptr_t socket, std::stop_token stop) {
    const SocketCloser closer(socket);
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (!sockets::WaitReadable(socket, stop)) return;
        const int64_t n = sockets::Receive(socket, buffer, sizeof buffer);
        if (n == sockets::kNotNow) continue;
        if (n <= 0) return;
        head.append(buffer, static_cast<size_t>(n));
    }
    auto request = ParseRequest(head.substr(0, head.find("\r\n\r\n")));
    if (!request) return;
    request->number = requests_.fetch_add(1);
    {
        const std::lock_guard guard(mutex_);
        log_.push_back(*request);
    }
    Connection connection(socket, stop);
    handler_(*request, connection);
    // Lets the client see where a reply without Content-Length ends.
    sockets::ShutdownWrite(socket);
}

std::string Head(int status, const std::vector<std::string>& headers) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(Reason(status)) + "\r\n";
    for (const auto& line : headers) head += line + "\r\n";
    return head + "Connection: close\r\n\r\n";
}

std::string Reply(const Request& request, std::string_view body) {
    const auto size = static_cast<int64_t>(body.size());
    // For a 10-byte body: range 4- gives a 206 "bytes 4-9/10" of 6 bytes; 4-100 is clamped to the
    // same; 12- has first above last 9 and gets 416; an empty body makes last -1, so every range
    // gets 416.
    if (!request.rangeFirst) return ReplyIgnoringRanges(request, body);
    const int64_t first = *request.rangeFirst;
    const int64_t last = std::min(request.rangeLast.value_or(size - 1), size - 1);
    if (first > last)
        return Head(416, {"Content-Range: bytes */" + std::to_string(size), "Content-Length: 0"});
    std::string reply = Head(206, {"Content-Range: bytes " + std::to_string(first) + "-" +
                                       std::to_string(last) + "/" + std::to_string(size),
                                   "Content-Length: " + std::to_string(last - first + 1)});
    if (request.method != "HEAD")
        reply.append(body.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1)));
    return reply;
}

std::string ReplyIgnoringRanges(const Request& request, std::string_view body) {
    // Any range is ignored: 200 with the whole body's length.
    std::string reply = Head(200, {"Content-Length: " + std::to_string(body.size())});
    if (request.method != "HEAD") reply.append(body);
    return reply;
}

}  // namespace faultserver
