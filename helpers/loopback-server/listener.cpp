#include "listener.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "request_parser.hpp"
#include "util/fixed_pool.hpp"

namespace loopback {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kListenId = 0;
constexpr std::uint64_t kWakeId = 1;
constexpr std::size_t kReadChunk = 16 * 1024;
// What a client refused mid-body may still send before the connection is cut.
constexpr std::size_t kMaxDiscard = 1024 * 1024;

struct Peer {
    std::string address;
    bool local = false;
};

Peer peer_of(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        return {text, (ntohl(v4.sin_addr.s_addr) >> 24) == 127};
    }
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        const bool local = IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr) ||
                           (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr) && v6.sin6_addr.s6_addr[12] == 127);
        return {text, local};
    }
    return {"", false};
}

enum class Phase { Reading, Busy, Writing, Draining };

struct Connection {
    Connection(std::uint64_t id_, int fd_, Peer peer_, std::size_t max_body) : id(id_), fd(fd_), peer(std::move(peer_)), parser(max_body) {}
    std::uint64_t id;
    int fd;
    Peer peer;
    RequestParser parser;
    Phase phase = Phase::Reading;
    std::string input;
    std::string output;
    std::size_t written = 0;
    std::size_t discarded = 0;
    bool close_after = false;
    std::uint32_t watching = 0;  // the epoll events asked for; 0: not registered
    Clock::time_point since;
    bool listed = false;
    std::list<Connection*>::iterator place;
};

struct Finished {
    std::uint64_t id;
    std::string bytes;
};

}  // namespace

struct Listener::Loop {
    Loop(Handler served, Limits given)
        : handler(std::move(served)),
          limits(given),
          epoll_fd(::epoll_create1(EPOLL_CLOEXEC)),
          wake_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

    ~Loop() {
        // Requests still queued would be answered on connections about to close.
        if (pool) pool->drop_queued();
        pool.reset();
        for (auto& [id, connection] : connections) ::close(connection->fd);
        if (listen_fd >= 0) ::close(listen_fd);
        if (wake_fd >= 0) ::close(wake_fd);
        if (epoll_fd >= 0) ::close(epoll_fd);
    }

    Handler handler;
    Limits limits;
    int epoll_fd = -1;
    int wake_fd = -1;
    int listen_fd = -1;
    bool accepting = true;
    std::atomic<bool> stopping{false};
    std::uint64_t next_id = 2;
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections;
    // Every connection not being served, longest waiting first: `since` only ever moves to now,
    // and the connection with it to the back.
    std::list<Connection*> order;
    std::unordered_map<std::string, std::size_t> per_peer;
    std::mutex finished_mutex;
    std::vector<Finished> finished;
    // Last: its workers end before anything they use.
    std::unique_ptr<util::FixedPool> pool;

    void watch(Connection& c, std::uint32_t events) {
        if (c.watching == events) return;
        epoll_event event{};
        event.events = events;
        event.data.u64 = c.id;
        if (events == 0) {
            ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, c.fd, nullptr);
        } else {
            ::epoll_ctl(epoll_fd, c.watching == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c.fd, &event);
        }
        c.watching = events;
    }

    void touch(Connection& c) {
        c.since = Clock::now();
        if (c.listed) order.erase(c.place);
        c.place = order.insert(order.end(), &c);
        c.listed = true;
    }

    void unlist(Connection& c) {
        if (c.listed) order.erase(c.place);
        c.listed = false;
    }

    void close(Connection& c) {
        watch(c, 0);
        ::close(c.fd);
        unlist(c);
        if (auto count = per_peer.find(c.peer.address); count != per_peer.end() && --count->second == 0) per_peer.erase(count);
        connections.erase(c.id);
        if (!accepting) set_accepting(true);
    }

    void set_accepting(bool on) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kListenId;
        ::epoll_ctl(epoll_fd, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, listen_fd, &event);
        accepting = on;
    }

    // Makes room for one more connection from `peer`; false when every connection that could
    // give way is being served.
    bool make_room(const Peer& peer) {
        if (limits.per_address > 0 && !peer.local) {
            auto count = per_peer.find(peer.address);
            if (count != per_peer.end() && count->second >= limits.per_address) {
                Connection* oldest = nullptr;
                for (Connection* c : order) {
                    if (c->peer.address == peer.address) {
                        oldest = c;
                        break;
                    }
                }
                if (oldest == nullptr) return false;
                close(*oldest);
            }
        }
        if (connections.size() >= limits.max_connections) {
            if (order.empty()) return false;
            close(*order.front());
        }
        return true;
    }

    void accept_all() {
        while (accepting) {
            sockaddr_storage address{};
            socklen_t size = sizeof address;
            int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&address), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Out of descriptors: the longest waiting connection gives way, or, with
                    // none, new ones wait in the backlog until one closes.
                    if (!order.empty()) {
                        close(*order.front());
                        continue;
                    }
                    set_accepting(false);
                }
                return;
            }
            Peer peer = peer_of(address);
            if (!make_room(peer)) {
                ::close(fd);
                continue;
            }
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            const std::uint64_t id = next_id++;
            auto& c = *connections.emplace(id, std::make_unique<Connection>(id, fd, peer, limits.max_body)).first->second;
            ++per_peer[peer.address];
            touch(c);
            watch(c, EPOLLIN);
        }
    }

    // Feeds what has arrived to the parser; true when the connection has left the reading phase
    // (its request went to a worker).
    bool take_input(Connection& c) {
        const bool started = c.parser.started();
        auto step = c.parser.feed(c.input);
        // The time to read a request runs from its first byte.
        if (!started && c.parser.started()) touch(c);
        if (step == RequestParser::Step::More) {
            if (c.parser.wants_continue()) {
                static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
                // A few bytes into an empty send buffer: never short on a fresh connection.
                [[maybe_unused]] auto sent = ::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
            }
            return false;
        }
        dispatch(c);
        return true;
    }

    void dispatch(Connection& c) {
        Request request = c.parser.take();
        const bool closing = request.closes || request.problem_status != 0;
        c.close_after = closing;
        c.phase = Phase::Busy;
        unlist(c);
        watch(c, 0);
        pool->submit([this, id = c.id, closing, request = std::move(request)] {
            Reply reply;
            try {
                reply = handler(request);
            } catch (...) {
                reply = Reply{500, {}, R"({"error":"the request could not be served"})"};
            }
            Finished done{id, serialize(reply, closing, request.head_only())};
            {
                std::lock_guard lock(finished_mutex);
                finished.push_back(std::move(done));
            }
            std::uint64_t one = 1;
            [[maybe_unused]] auto woke = ::write(wake_fd, &one, sizeof one);
        });
    }

    void read_from(Connection& c) {
        char buffer[kReadChunk];
        while (true) {
            ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (got == 0) return close(c);
            if (got < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;
                return close(c);
            }
            if (c.phase == Phase::Draining) {
                c.discarded += static_cast<std::size_t>(got);
                if (c.discarded > kMaxDiscard) return close(c);
                continue;
            }
            c.input.append(buffer, static_cast<std::size_t>(got));
            if (take_input(c)) return;
        }
    }

    void write_to(Connection& c) {
        while (c.written < c.output.size()) {
            ssize_t sent = ::send(c.fd, c.output.data() + c.written, c.output.size() - c.written, MSG_NOSIGNAL);
            if (sent > 0) {
                c.written += static_cast<std::size_t>(sent);
                continue;
            }
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return watch(c, EPOLLOUT);
            return close(c);
        }
        c.output.clear();
        c.output.shrink_to_fit();
        c.written = 0;
        if (c.close_after) {
            // The client may still be sending what it was refused: read it away for a while, so
            // that closing with unread bytes does not reset the connection before the reply
            // is read.
            ::shutdown(c.fd, SHUT_WR);
            c.phase = Phase::Draining;
            c.input.clear();
            touch(c);
            return watch(c, EPOLLIN);
        }
        c.phase = Phase::Reading;
        touch(c);
        watch(c, EPOLLIN);
        // A request sent right behind the last one is read from what arrived with it.
        if (!c.input.empty()) take_input(c);
    }

    void take_finished() {
        std::uint64_t count = 0;
        [[maybe_unused]] auto drained = ::read(wake_fd, &count, sizeof count);
        std::vector<Finished> done;
        {
            std::lock_guard lock(finished_mutex);
            done.swap(finished);
        }
        for (auto& item : done) {
            auto found = connections.find(item.id);
            if (found == connections.end()) continue;
            Connection& c = *found->second;
            c.output = std::move(item.bytes);
            c.written = 0;
            c.phase = Phase::Writing;
            touch(c);
            write_to(c);
        }
    }

    void expire() {
        const auto now = Clock::now();
        while (!order.empty() && order.front()->since + limits.read_time <= now) close(*order.front());
    }

    int wait_ms() const {
        if (order.empty()) return -1;
        auto left = order.front()->since + limits.read_time - Clock::now();
        if (left <= Clock::duration::zero()) return 0;
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }

    void run() {
        epoll_event events[64];
        while (!stopping.load()) {
            int count = ::epoll_wait(epoll_fd, events, 64, wait_ms());
            if (count < 0 && errno != EINTR) break;
            for (int i = 0; i < count; ++i) {
                const std::uint64_t id = events[i].data.u64;
                if (id == kListenId) {
                    accept_all();
                    continue;
                }
                if (id == kWakeId) {
                    take_finished();
                    continue;
                }
                auto found = connections.find(id);
                if (found == connections.end()) continue;
                Connection& c = *found->second;
                if (c.phase == Phase::Writing) {
                    write_to(c);
                } else if (c.phase == Phase::Reading || c.phase == Phase::Draining) {
                    read_from(c);
                }
            }
            expire();
        }
    }
};

Listener::Listener(Handler handler, Limits limits) : loop_(std::make_unique<Loop>(std::move(handler), limits)) {}

Listener::~Listener() = default;

std::string Listener::bind(const std::string& host, std::uint16_t port) {
    const std::string where = host + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (int failed = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); failed != 0)
        return "cannot listen on " + where + ": " + ::gai_strerror(failed);
    std::string reason = "no address";
    for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
        int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) {
            reason = std::strerror(errno);
            continue;
        }
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // A backlog deep enough that a burst of connections waits for the loop, not the kernel.
        if (::bind(fd, at->ai_addr, at->ai_addrlen) == 0 && ::listen(fd, 1024) == 0) {
            loop_->listen_fd = fd;
            break;
        }
        reason = std::strerror(errno);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    if (loop_->listen_fd < 0) return "cannot listen on " + where + ": " + reason;
    return {};
}

void Listener::serve() {
    Loop& loop = *loop_;
    if (loop.epoll_fd < 0 || loop.wake_fd < 0 || loop.listen_fd < 0) return;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWakeId;
    ::epoll_ctl(loop.epoll_fd, EPOLL_CTL_ADD, loop.wake_fd, &event);
    loop.set_accepting(true);
    loop.pool = std::make_unique<util::FixedPool>(loop.limits.workers);
    loop.run();
}

void Listener::stop() {
    loop_->stopping = true;
    if (loop_->wake_fd >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto woke = ::write(loop_->wake_fd, &one, sizeof one);
    }
}

}  // namespace loopback
