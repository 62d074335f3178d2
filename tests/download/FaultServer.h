// A small HTTP/1.1 server for what a well-behaved server won't do: resets in the middle of a body,
// error pages, ranges ignored or wrong, redirects it should not make, missing lengths, stalls.
// Each request gets a connection of its own (answered with "Connection: close") and a call of the
// test's handler, which writes whatever it wants.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace faultserver {

struct Request {
    std::string method;  // "GET", "HEAD"
    std::string target;  // "/file"
    std::optional<int64_t> rangeFirst;
    std::optional<int64_t> rangeLast;  // none for "first-"
    int number = 0;                    // counted from 0 over the server's life
};

// The connection a handler answers on.
class Connection {
  public:
    Connection(intptr_t socket, std::stop_token stop) : socket_(socket), stop_(std::move(stop)) {}
    // Sends everything, unless the client went away.
    void Send(std::string_view bytes);
    // Ends the connection with a TCP reset.
    void Reset();
    // Keeps the connection open without a byte more until the server stops.
    void StallUntilStopped();

  private:
    intptr_t socket_;
    std::stop_token stop_;
};

using Handler = std::function<void(const Request&, Connection&)>;

class Server {
  public:
    explicit Server(Handler handler);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::string Url(std::string_view path = "/file") const;
    int requests() const { return requests_.load(); }
    // The requests seen so far, in the order they arrived.
    std::vector<Request> Log() const;

  private:
    void Accept(std::stop_token stop);
    void Serve(intptr_t socket, std::stop_token stop);

    Handler handler_;
    intptr_t listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::vector<Request> log_;
    std::vector<std::jthread> connections_;
    std::jthread acceptor_;  // last: stopped and joined before the rest goes away
};

// "HTTP/1.1 <status> <reason>" with the given header lines and "Connection: close".
std::string Head(int status, const std::vector<std::string>& headers = {});
// What a correct server sends for `body`: 206 with Content-Range for a range, else 200; no body for HEAD.
std::string Reply(const Request& request, std::string_view body);
// The same, but for a range the whole body with 200, as a server that ignores ranges does.
std::string ReplyIgnoringRanges(const Request& request, std::string_view body);

}  // namespace faultserver
