// The fault server's sockets on POSIX systems.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tests/download/FaultSockets.h"

namespace faultserver::sockets {
namespace {

// Every wait checks the stop token at least this often, so a stop is seen within about 20 ms.
constexpr int kPollMilliseconds = 20;

int Fd(intptr_t socket) {
    return static_cast<int>(socket);
}

// poll also reports a hang-up or an error as ready, so true can mean the next receive or send will
// show the failure; EINTR just polls again.
bool WaitFor(intptr_t socket, short events, const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        pollfd p{Fd(socket), events, 0};
        const int r = poll(&p, 1, kPollMilliseconds);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
    return false;
}

}  // namespace

intptr_t ListenOnLoopback(uint16_t& port) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return kNone;
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 from the zeroed address lets the system pick a free port, read back by getsockname.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener);
        return kNone;
    }
    port = ntohs(address.sin_port);
    return listener;
}

intptr_t AcceptOne(intptr_t listener) {
    // The accepted socket blocks, but every receive and send passes MSG_DONTWAIT, so no call
    // waits.
    const int fd = accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
    return fd < 0 ? kNone : fd;
}

bool WaitReadable(intptr_t socket, const std::stop_token& stop) {
    return WaitFor(socket, POLLIN, stop);
}

bool WaitWritable(intptr_t socket, const std::stop_token& stop) {
    return WaitFor(socket, POLLOUT, stop);
}

int64_t Receive(intptr_t socket, char* buffer, size_t size) {
    ssize_t n;
    do {
        n = recv(Fd(socket), buffer, size, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? kNotNow : n;
}

int64_t SendSome(intptr_t socket, std::string_view bytes) {
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE failure instead of a SIGPIPE
        // that would end the test program.
        n = send(Fd(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? kNotNow : n;
}

void Reset(intptr_t socket) {
    // A zero linger time makes the later close drop unsent data and end the connection with a
    // reset.
    const linger abort{1, 0};
    setsockopt(Fd(socket), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    shutdown(Fd(socket), SHUT_RDWR);
}

void ShutdownWrite(intptr_t socket) {
    shutdown(Fd(socket), SHUT_WR);
}

void WaitForHangUp(intptr_t socket, const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        // Only POLLRDHUP is asked for, so arriving data does not end the wait; POLLHUP and POLLERR
        // are reported regardless.
        pollfd p{Fd(socket), POLLRDHUP, 0};
        if (poll(&p, 1, kPollMilliseconds) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return;
    }
}

void Close(intptr_t socket) {
    if (socket != kNone) close(Fd(socket));
}

}  // namespace faultserver::sockets
