#include "tests/download/FaultServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <stdexcept>

namespace faultserver {

namespace {

constexpr int kPollMilliseconds = 20;

class FdCloser {
  public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() {
        if (fd_ >= 0) close(fd_);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

  private:
    int fd_;
};

// Waits until `fd` is readable (true) or the server stops (false).
bool WaitReadable(int fd, const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, kPollMilliseconds);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
    return false;
}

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
    while (!bytes.empty() && !stop_.stop_requested()) {
        const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void Connection::Reset() {
    const linger abort{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    shutdown(fd_, SHUT_RDWR);
}

void Connection::StallUntilStopped() {
    while (!stop_.stop_requested()) {
        pollfd p{fd_, POLLRDHUP, 0};
        if (poll(&p, 1, kPollMilliseconds) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return;
    }
}

Server::Server(Handler handler) : handler_(std::move(handler)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener_);
        throw std::runtime_error("fault server: no socket");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::jthread([this](std::stop_token stop) { Accept(std::move(stop)); });
}

Server::~Server() {
    acceptor_.request_stop();
    acceptor_.join();
    {
        const std::lock_guard guard(mutex_);
        for (auto& connection : connections_) connection.request_stop();
    }
    connections_.clear();  // joins
    close(listener_);
}

std::string Server::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<Request> Server::Log() const {
    const std::lock_guard guard(mutex_);
    return log_;
}

void Server::Accept(std::stop_token stop) {
    while (WaitReadable(listener_, stop)) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const std::lock_guard guard(mutex_);
        connections_.emplace_back(
            [this, fd](std::stop_token connectionStop) { Serve(fd, std::move(connectionStop)); });
    }
}

void Server::Serve(int fd, std::stop_token stop) {
    const FdCloser closer(fd);
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (!WaitReadable(fd, stop)) return;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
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
    Connection connection(fd, stop);
    handler_(*request, connection);
    shutdown(fd, SHUT_WR);
}

std::string Head(int status, const std::vector<std::string>& headers) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(Reason(status)) + "\r\n";
    for (const auto& line : headers) head += line + "\r\n";
    return head + "Connection: close\r\n\r\n";
}

std::string Reply(const Request& request, std::string_view body) {
    const auto size = static_cast<int64_t>(body.size());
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
    std::string reply = Head(200, {"Content-Length: " + std::to_string(body.size())});
    if (request.method != "HEAD") reply.append(body);
    return reply;
}

}  // namespace faultserver
