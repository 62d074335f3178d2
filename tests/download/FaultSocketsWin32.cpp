// The fault server's sockets on Windows: Winsock, non-blocking, with WSAPoll for the waits.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <thread>

#include "tests/download/FaultSockets.h"

namespace faultserver::sockets {
namespace {

constexpr int kPollMilliseconds = 20;

SOCKET Handle(intptr_t socket) {
    return static_cast<SOCKET>(socket);
}

bool StartWinsock() {
    // The first call runs WSAStartup once, under the thread-safe initialization of a
    // function-local static, and every later call gets the same outcome.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

bool MakeNonBlocking(SOCKET socket) {
    u_long on = 1;
    // FIONBIO makes recv, send and accept fail with WSAEWOULDBLOCK instead of waiting.
    return ioctlsocket(socket, FIONBIO, &on) == 0;
}

// A call's count, or kNotNow when a non-blocking socket had nothing to give or no room.
int64_t CountOrNotNow(int n) {
    // Example: SOCKET_ERROR with WSAEWOULDBLOCK gives kNotNow (-2); other failures pass through as
    // SOCKET_ERROR, which is -1.
    return n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK ? kNotNow : n;
}

bool WaitFor(intptr_t socket, short events, const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        WSAPOLLFD p{Handle(socket), events, 0};
        const int r = WSAPoll(&p, 1, kPollMilliseconds);
        if (r > 0) return true;
        // A WSAPoll failure ends the wait as a stop would.
        if (r < 0) return false;
    }
    return false;
}

}  // namespace

intptr_t ListenOnLoopback(uint16_t& port) {
    if (!StartWinsock()) return kNone;
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return kNone;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // The listener is non-blocking too, so an accept that finds nothing gives kNone and Accept
    // just waits again.
    if (!MakeNonBlocking(listener) ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(listener);
        return kNone;
    }
    port = ntohs(address.sin_port);
    return static_cast<intptr_t>(listener);
}

intptr_t AcceptOne(intptr_t listener) {
    const SOCKET accepted = accept(Handle(listener), nullptr, nullptr);
    if (accepted == INVALID_SOCKET) return kNone;
    // A socket that can't be made non-blocking is closed and counts as no connection, so no thread
    // serves it.
    if (!MakeNonBlocking(accepted)) {
        closesocket(accepted);
        return kNone;
    }
    return static_cast<intptr_t>(accepted);
}

bool WaitReadable(intptr_t socket, const std::stop_token& stop) {
    return WaitFor(socket, POLLRDNORM, stop);
}

bool WaitWritable(intptr_t socket, const std::stop_token& stop) {
    return WaitFor(socket, POLLWRNORM, stop);
}

int64_t Receive(intptr_t socket, char* buffer, size_t size) {
    return CountOrNotNow(recv(Handle(socket), buffer, static_cast<int>(size), 0));
}

int64_t SendSome(intptr_t socket, std::string_view bytes) {
    return CountOrNotNow(send(Handle(socket), bytes.data(), static_cast<int>(bytes.size()), 0));
}

void Reset(intptr_t socket) {
    const linger abort{1, 0};
    setsockopt(Handle(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    shutdown(Handle(socket), SD_BOTH);
}

void ShutdownWrite(intptr_t socket) {
    shutdown(Handle(socket), SD_SEND);
}

// Winsock has no "peer hung up" event of its own: a readable socket with nothing to peek at is one.
void WaitForHangUp(intptr_t socket, const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        WSAPOLLFD p{Handle(socket), POLLRDNORM, 0};
        // A timeout or a failed poll just tries again until the stop.
        if (WSAPoll(&p, 1, kPollMilliseconds) <= 0) continue;
        if ((p.revents & (POLLHUP | POLLERR)) != 0) return;
        char byte;
        // Peeking leaves the byte in place: 0 means the client closed, a failure other than
        // WSAEWOULDBLOCK means a reset, and pending data means the client is still there.
        const int64_t n = CountOrNotNow(recv(Handle(socket), &byte, 1, MSG_PEEK));
        if (n != kNotNow && n <= 0) return;
        // A socket with unread data stays readable, so without this sleep WSAPoll would return at
        // once and the loop would spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
    }
}

void Close(intptr_t socket) {
    if (socket != kNone) closesocket(Handle(socket));
}

}  // namespace faultserver::sockets
