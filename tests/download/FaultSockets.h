// The fault server's sockets as each system offers them: FaultSockets.cpp (POSIX) and
// FaultSocketsWin32.cpp (Winsock). A socket is an intptr_t, kNone for none.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string_view>

namespace faultserver::sockets {

inline constexpr intptr_t kNone = -1;

// A listening socket on 127.0.0.1 and a free port, or kNone.
intptr_t ListenOnLoopback(uint16_t& port);
// The next connection of `listener`, or kNone.
intptr_t AcceptOne(intptr_t listener);
// Waits until `socket` is readable (true) or `stop` is requested (false).
bool WaitReadable(intptr_t socket, const std::stop_token& stop);
// Waits until `socket` takes more bytes (true) or `stop` is requested (false).
bool WaitWritable(intptr_t socket, const std::stop_token& stop);
// What one receive gives: the bytes, 0 at the end, or less on a failure.
int64_t Receive(intptr_t socket, char* buffer, size_t size);
// What one send takes of `bytes`, or 0 or less when the client went away.
int64_t SendSome(intptr_t socket, std::string_view bytes);
// Ends the connection with a TCP reset.
void Reset(intptr_t socket);
// No more bytes from this side.
void ShutdownWrite(intptr_t socket);
// Returns once the client hung up or `stop` is requested.
void WaitForHangUp(intptr_t socket, const std::stop_token& stop);
void Close(intptr_t socket);

}  // namespace faultserver::sockets
