/*
 * Relays TCP on loopback with a fixed delay in each direction. The constructor binds a listener to
 * a kernel-chosen port and starts one thread that runs an epoll loop. For each accepted client,
 * that loop opens a connection to the upstream port and joins the two in a Link of two Pipes. Each
 * read becomes a Chunk stamped with its release time, and Flush sends it only once that time has
 * come. Reading pauses at kPipeCap and writing waits for EPOLLOUT, so a slow side pushes back on
 * the TCP sender. The destructor asks the thread to stop and wakes it through the eventfd.
 */
#include "bench/download/Relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <list>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace benchrelay {

namespace {

using Clock = std::chrono::steady_clock;

// Each read takes at most this much, and each read becomes one Chunk.
constexpr size_t kReadBytes = 64 * 1024;
// At 8 MiB/s and 20 ms the data in flight is about 160 KiB, so this cap only bounds memory when
// one side stops reading. The check runs before each read, so the queue can go past it by less
// than one kReadBytes.
constexpr size_t kPipeCap = 8 * 1024 * 1024;  // far above a connection's bandwidth × delay

// offset counts the bytes already sent; after a partial send the chunk stays at the front.
struct Chunk {
    Clock::time_point release;
    std::vector<char> data;
    size_t offset = 0;
};

// One direction of a relayed connection: what was read from `from`, held until its release time,
// then written to `to`.
struct Pipe {
    int from = -1;
    int to = -1;
    std::deque<Chunk> queue;
    // Bytes read and not yet sent. Flush takes off what each send writes, and WantsInput compares
    // it with the cap.
    size_t queued = 0;
    bool ended = false;    // `from` reached its end (or failed)
    bool shut = false;     // `to` was shut down for writing after the last byte
    bool blocked = false;  // `to` would block: wait for EPOLLOUT

    bool WantsInput() const { return !ended && queued < kPipeCap; }
};

// clientMask and upstreamMask copy what epoll holds for each fd, so setMask can skip calls that
// change nothing.
struct Link {
    int client = -1;
    int upstream = -1;
    Pipe up;    // client -> upstream
    Pipe down;  // upstream -> client
    bool dead = false;
    uint32_t clientMask = 0;
    uint32_t upstreamMask = 0;
};

// TCP_NODELAY keeps small TLS records from waiting beyond the delay this relay adds.
void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Reads what `pipe.from` has, each piece to be released `delay` from now.
void ReadInto(Pipe& pipe, std::chrono::milliseconds delay, bool& dead) {
    // Reads until the socket would block, the cap is reached or the source ends. A clean end (n ==
    // 0) sets only ended, so the other direction keeps running as a half-closed connection.
    while (pipe.WantsInput()) {
        std::vector<char> data(kReadBytes);
        const ssize_t n = read(pipe.from, data.data(), data.size());
        if (n > 0) {
            data.resize(static_cast<size_t>(n));
            pipe.queued += data.size();
            pipe.queue.push_back({Clock::now() + delay, std::move(data)});
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0) dead = true;  // a reset: the relay ends the whole connection
        pipe.ended = true;
        return;
    }
}

// Writes every piece whose time has come; shuts `to` down once the source ended and all is out.
void Flush(Pipe& pipe, Clock::time_point now, bool& dead) {
    // Only the front chunk is checked, because chunks are stamped when read and their release
    // times never decrease along the queue.
    while (!pipe.blocked && !pipe.queue.empty() && pipe.queue.front().release <= now) {
        Chunk& chunk = pipe.queue.front();
        const ssize_t n =
            send(pipe.to, chunk.data.data() + chunk.offset, chunk.data.size() - chunk.offset, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pipe.blocked = true;
            return;
        }
        if (n < 0) {
            dead = true;
            return;
        }
        chunk.offset += static_cast<size_t>(n);
        pipe.queued -= static_cast<size_t>(n);
        if (chunk.offset == chunk.data.size()) pipe.queue.pop_front();
    }
    // End-of-stream is passed on only after every queued byte has gone out, so the peer sees the
    // data first and the end afterwards, both delayed.
    if (pipe.ended && pipe.queue.empty() && !pipe.shut) {
        shutdown(pipe.to, SHUT_WR);
        pipe.shut = true;
    }
}

}  // namespace

Relay::Relay(uint16_t upstreamPort, std::chrono::milliseconds delay)
    : upstreamPort_(upstreamPort), delay_(delay) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    wakeup_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // With port 0 in the address, bind picks a free port, and getsockname reads it back into
    // address.
    if (listener_ < 0 || wakeup_ < 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 128) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("relay: no listening socket");
    port_ = ntohs(address.sin_port);
    // The thread starts last, once port_ and the descriptors are set.
    loop_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

// With no chunk due, epoll_wait blocks without a timeout, so the stop request alone would not end
// it. The eventfd write makes wakeup_ readable and lets the loop check the stop token.
Relay::~Relay() {
    loop_.request_stop();
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wakeup_, &one, sizeof one);
    loop_.join();
    close(listener_);
    close(wakeup_);
}

void Relay::Run(const std::stop_token& stop) {
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener_;
    epoll_ctl(epoll, EPOLL_CTL_ADD, listener_, &event);
    event.data.fd = wakeup_;
    epoll_ctl(epoll, EPOLL_CTL_ADD, wakeup_, &event);

    std::list<std::unique_ptr<Link>> links;
    std::unordered_map<int, Link*> byFd;

    const auto setMask = [epoll](int fd, uint32_t& current, uint32_t wanted) {
        if (wanted == current) return;
        epoll_event e{};
        e.events = wanted;
        e.data.fd = fd;
        epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &e);
        current = wanted;
    };
    // Accepts every pending client. The upstream connect blocks, because SetNonBlocking is applied
    // only after it. If the upstream connect fails, the client is closed and dropped.
    const auto accept = [&] {
        for (;;) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            const int upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(upstreamPort_);
            if (upstream < 0 || connect(upstream, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
                close(client);
                if (upstream >= 0) close(upstream);
                continue;
            }
            SetNonBlocking(client);
            SetNonBlocking(upstream);
            auto link = std::make_unique<Link>();
            link->client = client;
            link->upstream = upstream;
            link->up.from = client;
            link->up.to = upstream;
            link->down.from = upstream;
            link->down.to = client;
            for (const int fd : {client, upstream}) {
                epoll_event e{};
                // The fds are registered with an empty mask, matching the Link's zero masks.
                // setMask turns on EPOLLIN in the pass right after this one.
                e.events = 0;
                e.data.fd = fd;
                epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &e);
                byFd[fd] = link.get();
            }
            links.push_back(std::move(link));
        }
    };

    std::vector<epoll_event> events(256);
    while (!stop.stop_requested()) {
        // Sleep until the next piece is due, or something happens.
        const auto now = Clock::now();
        // -1 waits only for events. The timeout is rounded up, so 19.2 ms left becomes 20 and the
        // loop does not wake before the release time. A blocked pipe waits for EPOLLOUT instead.
        int timeout = -1;
        for (const auto& link : links) {
            for (const Pipe* pipe : {&link->up, &link->down}) {
                if (pipe->blocked || pipe->queue.empty()) continue;
                const auto wait =
                    std::chrono::ceil<std::chrono::milliseconds>(pipe->queue.front().release - now);
                const int ms = wait.count() < 0 ? 0 : static_cast<int>(wait.count());
                if (timeout < 0 || ms < timeout) timeout = ms;
            }
        }
        const int n = epoll_wait(epoll, events.data(), static_cast<int>(events.size()), timeout);
        for (int i = 0; i < n; ++i) {
            const int fd = events[static_cast<size_t>(i)].data.fd;
            const uint32_t what = events[static_cast<size_t>(i)].events;
            if (fd == listener_) {
                accept();
                continue;
            }
            if (fd == wakeup_) continue;
            const auto found = byFd.find(fd);
            if (found == byFd.end()) continue;
            Link& link = *found->second;
            Pipe& source = fd == link.client ? link.up : link.down;
            Pipe& sink = fd == link.client ? link.down : link.up;
            // EPOLLHUP and EPOLLERR go to the read, where the end or the error shows as 0 or -1.
            if ((what & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) ReadInto(source, delay_, link.dead);
            // Clears the flag only; the Flush below sends again.
            if ((what & EPOLLOUT) != 0) sink.blocked = false;
        }
        // Every link is flushed on every pass, using a time taken after the events were handled.
        const auto later = Clock::now();
        for (auto it = links.begin(); it != links.end();) {
            Link& link = **it;
            Flush(link.up, later, link.dead);
            Flush(link.down, later, link.dead);
            // A link is finished once both directions are shut down for writing.
            const bool finished = link.up.shut && link.down.shut;
            if (link.dead || finished) {
                for (const int fd : {link.client, link.upstream}) {
                    byFd.erase(fd);
                    close(fd);
                }
                it = links.erase(it);
                continue;
            }
            // EPOLLIN is asked for only while the pipe wants input, so a full queue stops reading
            // and the kernel slows the sender. EPOLLOUT is asked for only while the opposite pipe
            // is blocked.
            setMask(link.client, link.clientMask,
                    (link.up.WantsInput() ? EPOLLIN : 0u) | (link.down.blocked ? EPOLLOUT : 0u));
            setMask(link.upstream, link.upstreamMask,
                    (link.down.WantsInput() ? EPOLLIN : 0u) | (link.up.blocked ? EPOLLOUT : 0u));
            ++it;
        }
    }
    // Links still open at stop are closed, and their queued data is dropped.
    for (const auto& link : links) {
        close(link->client);
        close(link->upstream);
    }
    close(epoll);
}

}  // namespace benchrelay
