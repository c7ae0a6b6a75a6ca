/*
 * Answers HTTP requests from replies scripted per path and records what arrived. The constructor
 * routes its registered methods to State::handle, which runs on httplib's worker threads: it
 * records the request, then tries a responder, then a fixed reply, and otherwise answers 404.
 * Tests and workers share the tables, records and flags in State under one mutex. One condition
 * variable wakes both the handlers that are holding a reply back and the tests waiting for a
 * request.
 */
#include "fakes/fake_http_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

namespace fakes {

namespace {

// Folds only ASCII letters, independent of the locale; passing both end iterators makes names of
// different length unequal instead of reading past the shorter one.
bool same_name(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string query_of(const std::string& target) {
    auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

}  // namespace

// The mutex guards the flags, tables and records declared after it. Once set, neither stopping nor
// released is cleared again.
struct FakeHttpServer::State {
    httplib::Server server;
    std::thread thread;

    mutable std::mutex mutex;
    // Signalled on stop, on release and on every new request.
    mutable std::condition_variable changed;
    bool stopping = false;
    bool released = false;
    std::map<std::string, Reply> replies;
    std::map<std::string, std::function<Reply(const RecordedRequest&)>> responders;
    std::vector<RecordedRequest> requests;
    std::set<std::string> paths_seen;
    bool recording = true;
    std::size_t count = 0;
    // One entry per client address and port: each TCP connection has its own.
    std::set<std::pair<std::string, int>> peers;

    void handle(const httplib::Request& request, httplib::Response& response) {
        RecordedRequest recorded{request.method, request.path, query_of(request.target), {}, request.body};
        for (const auto& [name, value] : request.headers) {
            // httplib adds the peer's address as headers of its own; they were never sent.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
            recorded.headers.emplace_back(name, value);
        }
        // Recording and the reply lookup happen under one lock, and the request is recorded before
        // any waiting, so a test can see a request whose reply is still held.
        std::unique_lock lock(mutex);
        ++count;
        if (recording) requests.push_back(recorded);
        paths_seen.insert(request.path);
        peers.emplace(request.remote_addr, request.remote_port);
        changed.notify_all();
        if (auto responder = responders.find(request.path); responder != responders.end()) {
            // Copied so that on() may replace the table entry while this call runs; unlocking lets
            // responders run in parallel and call the server's own locking methods.
            auto respond = responder->second;
            lock.unlock();
            Reply made = respond(recorded);
            if (made.never_answer) {
                lock.lock();
                changed.wait(lock, [this] { return stopping; });
                response.status = 503;
                return;
            }
            response.status = made.status;
            for (const auto& [name, value] : made.headers) response.set_header(name, value);
            response.set_content(made.body, made.content_type);
            return;
        }
        auto found = replies.find(request.path);
        if (found == replies.end()) {
            response.status = 404;
            response.set_content("no reply set for " + request.path, "text/plain");
            return;
        }
        // A copy, because the wait below gives up the mutex and on() may change the table
        // meanwhile; this request keeps the reply it found on arrival.
        Reply reply = found->second;
        if (reply.never_answer) {
            changed.wait(lock, [this] { return stopping; });
            response.status = 503;
            return;
        }
        if (reply.held) {
            changed.wait(lock, [this] { return stopping || released; });
            // If the reply was released before the stop, it is still sent; only one never released
            // turns into 503.
            if (stopping && !released) {
                response.status = 503;
                return;
            }
        }
        lock.unlock();
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) response.set_header(name, value);
        if (reply.without_end) {
            // The provider runs after handle() has returned, so it shares ownership of the text
            // instead of referring to a local.
            auto piece = std::make_shared<std::string>(std::move(reply.body));
            response.set_chunked_content_provider(reply.content_type, [piece](size_t, httplib::DataSink& sink) {
                // False once the client has gone, which ends the reply.
                return sink.write(piece->data(), piece->size());
            });
            return;
        }
        if (reply.without_length) {
            auto body = std::make_shared<std::string>(std::move(reply.body));
            // Called repeatedly with the count of bytes sent so far. A 10-byte body goes out in
            // pieces of 2 at offsets 0, 2, 4, 6 and 8, and the call at offset 10 ends it. The
            // minimum of 1 keeps bodies under 4 bytes moving, as 3 / 4 would give empty pieces; an
            // empty body ends on the first call.
            response.set_chunked_content_provider(reply.content_type, [body](size_t offset, httplib::DataSink& sink) {
                // A few pieces, so that a receiver sees the body arrive in parts.
                const size_t piece = std::max<size_t>(1, body->size() / 4);
                if (offset < body->size()) {
                    sink.write(body->data() + offset, std::min(piece, body->size() - offset));
                } else {
                    sink.done();
                }
                return true;
            });
            return;
        }
        response.set_content(reply.body, reply.content_type);
    }
};

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) return value;
    }
    return std::nullopt;
}

Reply Reply::with(int status, std::string body, std::string content_type) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.content_type = std::move(content_type);
    return reply;
}

Reply Reply::chat(std::string_view content) {
    // The extra brace level makes choices an array holding one object; nlohmann builds an object
    // only from a list whose elements are all pairs starting with a string.
    nlohmann::json body = {{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}};
    return with(200, body.dump());
}

Reply Reply::models(const std::vector<std::string>& ids) {
    nlohmann::json data = nlohmann::json::array();
    for (const auto& id : ids) data.push_back({{"id", id}, {"object", "model"}});
    return with(200, nlohmann::json{{"object", "list"}, {"data", data}}.dump());
}

Reply Reply::redirect(int status, std::string location) {
    Reply reply = with(status, "", "text/plain");
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

Reply Reply::hang() {
    Reply reply;
    reply.never_answer = true;
    return reply;
}

Reply Reply::endless(std::string piece, std::string content_type) {
    Reply reply = with(200, std::move(piece), std::move(content_type));
    reply.without_end = true;
    return reply;
}

// Only sets a flag on the given reply, so its status, headers and body kind stay as they were and
// apply after the wait.
Reply Reply::held_until_released(Reply reply) {
    reply.held = true;
    return reply;
}

FakeHttpServer::FakeHttpServer() : state_(std::make_unique<State>()) {
    auto& server = state_->server;
    // Many requests per connection, as a real server allows. httplib applies the idle time-out
    // before a connection's first request too, so it must outlast a client slowed down by a
    // loaded machine between connecting and sending; one second does, at the price of a
    // server that waits up to that long to stop while a client still holds a connection.
    server.set_keep_alive_max_count(100000000);
    server.set_keep_alive_timeout(1);
    // Headers and body leave in separate writes; without this each reply waits for the
    // client's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    // Captures the State pointer, which stays valid because the destructor joins the listening
    // thread before state_ is destroyed.
    auto handler = [state = state_.get()](const httplib::Request& req, httplib::Response& res) { state->handle(req, res); };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);

    // Binding before the thread starts means port_ is settled before anyone can ask for origin(),
    // and a failure ends the test program here rather than showing up later as refused
    // connections.
    port_ = server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        std::fprintf(stderr, "fake server: cannot bind a loopback port\n");
        std::abort();
    }
    state_->thread = std::thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The order matters: handlers waiting in handle() must be woken before the join, since the
// listening thread finishes only after its workers do. Setting the flag under the mutex keeps a
// handler from missing the wake-up between checking its condition and going to sleep.
FakeHttpServer::~FakeHttpServer() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    state_->server.stop();
    if (state_->thread.joinable()) state_->thread.join();
}

std::string FakeHttpServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeHttpServer::on(const std::string& path, Reply reply) {
    std::lock_guard lock(state_->mutex);
    // Responders are looked up first, so one left in place would hide the new fixed reply.
    state_->responders.erase(path);
    state_->replies[path] = std::move(reply);
}

void FakeHttpServer::on(const std::string& path, std::function<Reply(const RecordedRequest&)> respond) {
    std::lock_guard lock(state_->mutex);
    // A fixed reply for the path stays in the table but is not reached while the responder exists.
    state_->responders[path] = std::move(respond);
}

void FakeHttpServer::release() {
    {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
    }
    state_->changed.notify_all();
}

bool FakeHttpServer::wait_for_request(const std::string& path, std::chrono::milliseconds limit) const {
    // Looks at every path seen since the start, so a request that came before the call counts at
    // once, and a second request to the same path cannot be awaited this way. It works with
    // recording off too.
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return state_->paths_seen.contains(path); });
}

void FakeHttpServer::set_recording(bool on) {
    std::lock_guard lock(state_->mutex);
    state_->recording = on;
}

std::size_t FakeHttpServer::request_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->count;
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::vector<RecordedRequest> FakeHttpServer::requests_to(std::string_view path) const {
    std::vector<RecordedRequest> found;
    // requests() takes the mutex itself and returns a copy, so this method must not hold the lock,
    // and moving elements out leaves the server's record intact.
    for (auto& request : requests()) {
        if (request.path == path) found.push_back(std::move(request));
    }
    return found;
}

std::size_t FakeHttpServer::connections() const {
    std::lock_guard lock(state_->mutex);
    return state_->peers.size();
}

}  // namespace fakes
