// The fault server's sockets as each system offers them: FaultSockets.cpp (POSIX) and
// FaultSocketsWin32.cpp (Winsock). A socket is an intptr_t, kNone for none.
// No call here waits without watching the server's stop: sends and receives take or give what
// they can at once, and the waits poll in short slices. A thread parked in a blocking send can't be
// stopped; under Wine a blocking send that waits for room is not always ended when the client
// resets the connection (a size probe's GET that reads the head of a 40 MiB answer and closes), and
// the server's destructor then waited for that thread for ever.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string_view>

namespace faultserver::sockets {

inline constexpr intptr_t kNone = -1;
// What Receive and SendSome give when the socket has nothing to give or no room now.
inline constexpr int64_t kNotNow = -2;

// A listening socket on 127.0.0.1 and a free port, or kNone.
intptr_t ListenOnLoopback(uint16_t& port);
// The next connection of `listener`, or kNone.
intptr_t AcceptOne(intptr_t listener);
// Waits until `socket` is readable (true) or `stop` is requested (false).
bool WaitReadable(intptr_t socket, const std::stop_token& stop);
// Waits until `socket` takes more bytes (true) or `stop` is requested (false).
bool WaitWritable(intptr_t socket, const std::stop_token& stop);
// What one receive gives without waiting: the bytes, 0 at the end, kNotNow, or less on a failure.
int64_t Receive(intptr_t socket, char* buffer, size_t size);
// What one send takes of `bytes` without waiting: the count, kNotNow, or less when the client went away.
int64_t SendSome(intptr_t socket, std::string_view bytes);
// Ends the connection with a TCP reset.
void Reset(intptr_t socket);
// No more bytes from this side.
void ShutdownWrite(intptr_t socket);
// Returns once the client hung up or `stop` is requested.
void WaitForHangUp(intptr_t socket, const std::stop_token& stop);
void Close(intptr_t socket);

}  // namespace faultserver::sockets
