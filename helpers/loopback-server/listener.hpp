#pragma once
// The HTTP listener of our loopback servers: one thread accepts connections and reads requests
// from all of them (epoll), and only a request read whole goes to a worker, so slow or silent
// clients hold no worker. A connection is served one request at a time: a request sent behind
// another is read only once the reply before it has been taken, and then waits its turn behind
// the requests of other connections, so a client that pipelines or never reads holds one reply
// and no more. Requests wait for a worker in the listener, not in the pool: a client that hangs
// up meanwhile is closed and its request dropped before any worker starts it. Quick requests
// (a probe) are answered on the listener's own thread, a few each turn, never behind the work.
// Each connection has `read_time` to send its next request (idle), again from its first byte to
// its last, and to take its reply; then it is closed. At `max_connections` a new client still
// gets in while some connection may give way: one with requests pipelined behind the one in hand
// first (at most one a millisecond; newcomers wait in the backlog meanwhile), then, of those
// holding no request (idle, slow, or taking their reply) whose requests never carried the
// server's key (Reply::keyed), the one that has waited the longest, those already answered
// before those yet to be. A request asked once, waiting or being served, is never dropped for a
// newcomer, nor is a connection that carried the key: when none may give way, newcomers wait in
// the backlog until a reply is under way or a connection closes. With `per_address` set, each
// address other than loopback has its own bound, reached the same way, so one device of the
// network cannot crowd out the others; there a newcomer for whom none may give way is refused.
// The connections never take the last descriptors of the process: those are kept for the work
// the server does. The allocator gives back what the work freed once the server falls idle
// after it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "request.hpp"

namespace loopback {

inline constexpr std::size_t kMaxConnections = 256;
inline constexpr std::size_t kMaxPerAddress = 16;
// Descriptors kept free beside the connections, for what the work opens (a helper's pipes, a
// connection to the model server, a file being replaced): this many, or half the limit on open
// files when that is lower. The bound on connections gives way to it.
inline constexpr std::size_t kDescriptorReserve = 64;

struct Limits {
    std::size_t max_body = 128 * 1024;
    std::size_t workers = 32;
    std::size_t max_connections = kMaxConnections;
    std::size_t per_address = 0;  // 0: no bound per address
    std::chrono::milliseconds read_time{5000};
    // Requests cheap enough to answer on the listener's own thread, beside any amount of work.
    std::function<bool(const Request&)> quick;
};

class Listener {
public:
    // Called on a worker thread, several at once, and for a quick request on the listener's own
    // thread (where it must not wait for anything); its reply is sent as it is. A request whose
    // problem is set is answered and its connection then closed.
    using Handler = std::function<Reply(const Request&)>;

    Listener(Handler handler, Limits limits);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds host:port; the error text when it cannot ("cannot listen on HOST:PORT: reason").
    std::string bind(const std::string& host, std::uint16_t port);
    // Serves on the calling thread until stop(); call after a successful bind.
    void serve();
    // Any thread; makes serve() return.
    void stop();

private:
    struct Loop;
    std::unique_ptr<Loop> loop_;
};

}  // namespace loopback
