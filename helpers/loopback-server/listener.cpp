#include "listener.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <malloc.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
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
// Connections taken from the backlog in one turn of the loop: clients that reconnect as fast as
// they are closed wait their turn there instead of taking the loop from those it serves.
constexpr int kAcceptsPerTurn = 16;
// At the bound, how often a pipelining connection is closed to let a newcomer in: clients that
// pipeline and reconnect as fast as they are closed cannot spend the loop on coming and going,
// and a newcomer still waits in the backlog behind a few of them at most.
constexpr auto kRoomEvery = std::chrono::milliseconds(1);
// The system's send buffer of a connection (which it doubles): what it takes of a reply that
// is not yet read, beside the rest of that one reply kept here.
constexpr int kSendBuffer = 64 * 1024;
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

enum class Phase { Reading, Queued, Busy, Writing, Draining };

// Where a request waits: quick ones for the listener's own thread, the rest for a worker.
constexpr std::size_t kQuick = 0;
constexpr std::size_t kWork = 1;
// Quick requests answered on the loop's own thread in one turn, before it looks again at what the
// connections sent: a flood of them holds no more than that thread's share of the machine.
constexpr int kQuickPerTurn = 2;

struct Connection {
    Connection(std::uint64_t id_, int fd_, Peer peer_, std::size_t max_body) : id(id_), fd(fd_), peer(std::move(peer_)), parser(max_body) {}
    std::uint64_t id;
    int fd;
    Peer peer;
    RequestParser parser;
    Phase phase = Phase::Reading;
    std::string input;
    // When bytes last came in: a request read from them has waited since then.
    Clock::time_point received;
    // The request read whole, while it waits its turn.
    Request request;
    std::size_t lane = kWork;
    std::string output;
    std::size_t written = 0;
    std::size_t discarded = 0;
    bool close_after = false;
    // A request of this connection carried the server's key.
    bool keyed = false;
    // A reply has been sent on it.
    bool answered = false;
    std::uint32_t watching = 0;  // the epoll events asked for; 0: not registered
    Clock::time_point since;
    std::list<Connection*>* listed = nullptr;
    std::list<Connection*>::iterator place;
};

struct Finished {
    std::uint64_t id;
    std::string bytes;
    bool keyed;
};

std::size_t open_descriptors() {
    std::error_code failed;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", failed), end; !failed && it != end; it.increment(failed)) ++count;
    return count;
}

// The bound on connections that leaves the reserve of descriptors free beside those open now.
std::size_t connection_bound(std::size_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
    const std::size_t most = limit.rlim_cur;
    const std::size_t kept = std::min(kDescriptorReserve, most / 2) + open_descriptors();
    return std::clamp<std::size_t>(most > kept ? most - kept : 1, 1, wanted);
}

// Freed output past which the allocator is asked to give memory back to the system, at most once
// a second: replies are made on many worker threads, and what their arenas hold after a burst of
// large ones would otherwise stay with the process. The work frees much more than the listener
// sees (a large request parsed, translated and dropped on a worker): when the server falls idle
// after work, the allocator is asked what it holds free, and past the same mark gives it back.
constexpr std::size_t kTrimAfter = 4 * 1024 * 1024;
constexpr auto kTrimEvery = std::chrono::seconds(1);
constexpr int kArenas = 4;

}  // namespace

struct Listener::Loop {
    Loop(Handler served, Limits given)
        : handler(std::move(served)),
          limits(std::move(given)),
          epoll_fd(::epoll_create1(EPOLL_CLOEXEC)),
          wake_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

    ~Loop() {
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
    // When a pipelining connection may next be closed for a newcomer, and whether newcomers wait
    // for that.
    Clock::time_point next_room;
    bool paced = false;
    // Every connection holds a request: newcomers wait in the backlog until a reply is under way.
    bool room_wanted = false;
    std::atomic<bool> stopping{false};
    std::uint64_t next_id = 2;
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections;
    // Every connection that is reading, writing or draining, longest waiting first: `since` only
    // ever moves to now, and the connection with it to the back. Each has `read_time` from then.
    std::list<Connection*> timed;
    // The connections whose request waits, quick or for a worker, in the order they came;
    // each waiting since its request arrived, which for one pipelined behind others was long
    // before it came to be read.
    std::list<Connection*> queued[2];
    std::size_t serving = 0;
    std::unordered_map<std::string, std::size_t> per_peer;
    std::mutex finished_mutex;
    std::vector<Finished> finished;
    std::size_t freed = 0;
    Clock::time_point last_trim;
    // Work has finished since the allocator was last asked what it holds free, and when it was.
    bool worked = false;
    Clock::time_point last_free_check;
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

    void unlist(Connection& c) {
        if (c.listed != nullptr) c.listed->erase(c.place);
        c.listed = nullptr;
    }

    // Puts the connection at the back of `list`, waiting from `since`.
    void list_in(Connection& c, std::list<Connection*>& list, Clock::time_point since = Clock::now()) {
        c.since = since;
        unlist(c);
        c.place = list.insert(list.end(), &c);
        c.listed = &list;
    }

    void touch(Connection& c) { list_in(c, timed); }

    void drop_output(Connection& c) {
        freed += c.output.capacity();
        c.output.clear();
        c.output.shrink_to_fit();
        c.written = 0;
    }

    void close(Connection& c) {
        watch(c, 0);
        ::close(c.fd);
        unlist(c);
        freed += c.output.capacity() + c.input.capacity() + c.request.body.capacity();
        if (auto count = per_peer.find(c.peer.address); count != per_peer.end() && --count->second == 0) per_peer.erase(count);
        connections.erase(c.id);
        if (!accepting) set_accepting(true);
        paced = false;
        room_wanted = false;
    }

    void set_accepting(bool on) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kListenId;
        ::epoll_ctl(epoll_fd, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, listen_fd, &event);
        accepting = on;
    }

    // Of the connections no worker is serving, the one that has waited the longest among those
    // `fits` accepts; nothing when there is none.
    template <class Fits>
    Connection* longest_waiting(Fits fits) {
        Connection* oldest = nullptr;
        for (Connection* c : timed) {
            if (!fits(*c)) continue;
            oldest = c;
            break;
        }
        for (auto* list : {&queued[kQuick], &queued[kWork]}) {
            for (Connection* c : *list) {
                if (fits(*c) && (oldest == nullptr || c->since < oldest->since)) oldest = c;
            }
        }
        return oldest;
    }

    // The connection to close for a newcomer among those `fits` accepts. One that has more
    // requests waiting behind the one in hand gives way first, so clients that pipeline and
    // reconnect as fast as they are closed push out each other, never a client asking once. Then
    // one holding no request (idle, still sending one, taking or past its reply) whose requests
    // never carried the key: one already answered before one yet to be, so a client that has
    // just connected is not pushed out by others that come and go faster than it sends. A
    // request asked once is never dropped for a newcomer, waiting or being served, and neither
    // is a connection of a client of ours, which may be sending its next request this instant:
    // with nothing else left, nothing gives way (and their time limits still close them).
    template <class Fits>
    Connection* give_way(Fits fits) {
        if (Connection* greedy = longest_waiting([&](const Connection& c) { return fits(c) && pipelines(c); })) return greedy;
        auto stranger = [&](const Connection& c) { return fits(c) && !holds_request(c) && !c.keyed; };
        if (Connection* served = longest_waiting([&](const Connection& c) { return stranger(c) && c.answered; })) return served;
        return longest_waiting(stranger);
    }

    static bool pipelines(const Connection& c) { return c.phase != Phase::Reading && !c.input.empty(); }
    static bool holds_request(const Connection& c) { return c.phase == Phase::Queued || c.phase == Phase::Busy; }

    // Closes the connections holding a request whose clients have hung up, and says whether there
    // were any: when every connection holds a request, a newcomer is let in for those that are
    // gone, even before the loop has seen their hang-up.
    bool close_hung_up() {
        std::vector<pollfd> polled;
        std::vector<std::uint64_t> ids;
        for (auto& [id, c] : connections) {
            if (!holds_request(*c)) continue;
            polled.push_back(pollfd{c->fd, POLLRDHUP, 0});
            ids.push_back(id);
        }
        if (polled.empty() || ::poll(polled.data(), polled.size(), 0) <= 0) return false;
        bool closed = false;
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if ((polled[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) continue;
            if (auto found = connections.find(ids[i]); found != connections.end()) close(*found->second);
            closed = true;
        }
        return closed;
    }

    // Makes room for one more connection from `peer`; false when every connection holds a
    // request that may not be dropped, and the newcomer is refused.
    bool make_room(const Peer& peer) {
        if (limits.per_address > 0 && !peer.local) {
            auto full = [&] {
                auto count = per_peer.find(peer.address);
                return count != per_peer.end() && count->second >= limits.per_address;
            };
            if (full()) {
                if (Connection* chosen = give_way([&](const Connection& c) { return c.peer.address == peer.address; })) {
                    close(*chosen);
                } else if (!close_hung_up() || full()) {
                    return false;
                }
            }
        }
        if (connections.size() >= limits.max_connections) {
            if (Connection* chosen = give_way([](const Connection&) { return true; })) {
                if (pipelines(*chosen)) next_room = Clock::now() + kRoomEvery;
                close(*chosen);
            } else if (!close_hung_up() || connections.size() >= limits.max_connections) {
                return false;
            }
        }
        return true;
    }

    // Whether one more connection may come in beside those open: below the bound, or with one
    // that may give way.
    bool room_for_one() {
        if (connections.size() < limits.max_connections || give_way([](const Connection&) { return true; }) != nullptr) return true;
        return close_hung_up() && connections.size() < limits.max_connections;
    }

    void accept_some() {
        for (int taken = 0; accepting && taken < kAcceptsPerTurn; ++taken) {
            if (!room_for_one()) {
                // A newcomer taken in now could only be refused, its request unread: it waits
                // for a reply to be under way instead, and whoever it is gets its turn then.
                set_accepting(false);
                room_wanted = true;
                return;
            }
            if (connections.size() >= limits.max_connections && Clock::now() < next_room &&
                longest_waiting([](const Connection& c) { return pipelines(c); }) != nullptr) {
                // Newcomers wait in the backlog until a pipelining connection may give way again.
                set_accepting(false);
                paced = true;
                return;
            }
            sockaddr_storage address{};
            socklen_t size = sizeof address;
            int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&address), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Out of descriptors all the same: the longest waiting connection gives way,
                    // or, with none, new ones wait in the backlog until one closes.
                    if (Connection* chosen = give_way([](const Connection&) { return true; })) {
                        close(*chosen);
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
            // The system would let a reply nobody reads grow its buffer to megabytes: the output
            // waiting for a client stays small, in the system as here.
            int buffer = kSendBuffer;
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
            const std::uint64_t id = next_id++;
            auto& c = *connections.emplace(id, std::make_unique<Connection>(id, fd, peer, limits.max_body)).first->second;
            ++per_peer[peer.address];
            touch(c);
            watch(c, EPOLLIN);
            // A request sent with the connection is taken in at once: waiting or being served,
            // it is never dropped for the newcomers taken in behind it.
            read_from(c);
        }
    }

    // Feeds what has arrived to the parser; true when the connection has left the reading phase
    // (its request waits its turn).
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
        enqueue(c);
        return true;
    }

    // The request waits at the back of its lane; meanwhile nothing more is read from the
    // connection, and only its hang-up is watched for.
    void enqueue(Connection& c) {
        c.request = c.parser.take();
        c.close_after = c.request.closes || c.request.problem_status != 0;
        c.lane = limits.quick && limits.quick(c.request) ? kQuick : kWork;
        c.phase = Phase::Queued;
        if (c.input.empty()) {
            // A large request grew the buffer: a connection kept open while idle holds none.
            freed += c.input.capacity();
            std::string().swap(c.input);
        }
        list_in(c, queued[c.lane], c.received);
        watch(c, EPOLLRDHUP);
        if (c.lane == kWork) start_work();
    }

    Reply answer(const Request& request) {
        try {
            return handler(request);
        } catch (...) {
            return Reply{500, {}, R"({"error":"the request could not be served"})"};
        }
    }

    // Answers a few quick requests on this thread, first come first; the rest wait for the
    // next turn, after what the connections have sent meanwhile.
    void answer_quick() {
        for (int served = 0; served < kQuickPerTurn && !queued[kQuick].empty(); ++served) {
            Connection& c = *queued[kQuick].front();
            unlist(c);
            Request request = std::move(c.request);
            c.request = Request{};
            const Reply reply = answer(request);
            c.keyed = c.keyed || reply.keyed;
            send_reply(c, serialize(reply, c.close_after, request.head_only()));
        }
    }

    // Starts writing a reply; the connection waits for its client from now.
    void send_reply(Connection& c, std::string bytes) {
        if (room_wanted) {
            // The connection holds no request from now: a newcomer may take its place.
            room_wanted = false;
            if (!accepting) set_accepting(true);
        }
        c.output = std::move(bytes);
        c.written = 0;
        c.phase = Phase::Writing;
        c.answered = true;
        touch(c);
        write_to(c);
    }

    // Hands waiting requests to free workers, first come first.
    void start_work() {
        while (serving < pool->size() && !queued[kWork].empty()) {
            Connection& c = *queued[kWork].front();
            unlist(c);
            // Still only its hang-up is watched for: then the reply has nobody to go to.
            c.phase = Phase::Busy;
            ++serving;
            pool->submit([this, id = c.id, closing = c.close_after, request = std::move(c.request)]() mutable {
                Finished done{id, {}, false};
                {
                    const Reply reply = answer(request);
                    done.bytes = serialize(reply, closing, request.head_only());
                    done.keyed = reply.keyed;
                }
                // What the request held goes back before the listener hears of the reply, so an
                // idle listener finds it free.
                request = Request{};
                {
                    std::lock_guard lock(finished_mutex);
                    finished.push_back(std::move(done));
                }
                std::uint64_t one = 1;
                [[maybe_unused]] auto woke = ::write(wake_fd, &one, sizeof one);
            });
            c.request = Request{};
        }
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
            c.received = Clock::now();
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
            // A client that does not take its reply is not read either until it has.
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return watch(c, EPOLLOUT);
            return close(c);
        }
        drop_output(c);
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
        // A request sent right behind the last one is read from what arrived with it, and
        // waits behind those of other connections.
        if (c.input.empty() || !take_input(c)) watch(c, EPOLLIN);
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
            --serving;
            worked = true;
            auto found = connections.find(item.id);
            if (found == connections.end()) {
                freed += item.bytes.capacity();
                continue;
            }
            Connection& c = *found->second;
            c.keyed = c.keyed || item.keyed;
            send_reply(c, std::move(item.bytes));
        }
        start_work();
    }

    void expire() {
        const auto now = Clock::now();
        while (!timed.empty() && timed.front()->since + limits.read_time <= now) close(*timed.front());
    }

    bool idle() const { return serving == 0 && queued[kWork].empty(); }

    // When the allocator may next be asked what it holds free: once the server is idle after
    // work, and at most once a second.
    std::optional<Clock::time_point> next_free_check() const {
        if (!worked || !idle()) return std::nullopt;
        return std::max(last_trim, last_free_check) + kTrimEvery;
    }

    void trim() {
        const auto now = Clock::now();
        if (now - last_trim < kTrimEvery) return;
        bool due = freed >= kTrimAfter;
        if (auto check = next_free_check(); !due && check && now >= *check) {
            worked = false;
            last_free_check = now;
            due = ::mallinfo2().fordblks >= kTrimAfter;
        }
        if (!due) return;
        ::malloc_trim(0);
        freed = 0;
        last_trim = now;
    }

    int wait_ms() const {
        if (!queued[kQuick].empty()) return 0;
        std::optional<Clock::time_point> next;
        if (!timed.empty()) next = timed.front()->since + limits.read_time;
        if (paced) next = std::min(next.value_or(next_room), next_room);
        if (freed >= kTrimAfter) next = std::min(next.value_or(Clock::time_point::max()), last_trim + kTrimEvery);
        if (auto check = next_free_check()) next = std::min(next.value_or(Clock::time_point::max()), *check);
        if (!next) return -1;
        auto left = *next - Clock::now();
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
                    accept_some();
                    continue;
                }
                if (id == kWakeId) {
                    take_finished();
                    continue;
                }
                auto found = connections.find(id);
                if (found == connections.end()) continue;
                Connection& c = *found->second;
                if (c.phase == Phase::Queued || c.phase == Phase::Busy) {
                    // The client hung up: a request no worker has taken is dropped, and the
                    // reply of one being served will find nobody. (An event of another kind
                    // was asked for before the request came in.)
                    if ((events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) close(c);
                } else if (c.phase == Phase::Writing) {
                    write_to(c);
                } else if (c.phase == Phase::Reading || c.phase == Phase::Draining) {
                    read_from(c);
                }
            }
            answer_quick();
            expire();
            if (paced && Clock::now() >= next_room) {
                paced = false;
                set_accepting(true);
            }
            trim();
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
    loop.limits.max_connections = connection_bound(loop.limits.max_connections);
    // Every thread that allocates under contention would get an allocator arena of its own, and
    // each keeps some of its memory after a burst; a few shared ones give it back.
    ::mallopt(M_ARENA_MAX, kArenas);
    loop.pool = std::make_unique<util::FixedPool>(std::max<std::size_t>(loop.limits.workers, 1));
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
