#pragma once
// A scripted HTTP server on a free loopback port: the machinery that every fake of an outside
// service (the model server, the account server, ...) is built on.
//
// It records every request (method, path, query, headers, body), answers each path with the
// reply a test set for it (404 for any other path), and counts the connections it accepted.
// A reply can also be held until the test releases it, or never be answered; requests still
// waiting are released when the server stops.
// Connections stay open between requests; one idle for more than a second is closed by the
// server.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fakes {

struct RecordedRequest {
    std::string method;
    std::string path;   // without the query
    std::string query;  // the raw text after "?", empty when there was none
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (compared without case), or nothing.
    std::optional<std::string> header(std::string_view name) const;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    bool never_answer = false;
    // Waits for FakeHttpServer::release() before answering.
    bool held = false;
    // Sends the body in chunked encoding, without a Content-Length.
    bool without_length = false;
    // Sends the body over and over in chunked encoding until the client goes away.
    bool without_end = false;

    // A status with a body (JSON unless said otherwise).
    static Reply with(int status, std::string body, std::string content_type = "application/json");
    // A 200 chat-completions reply whose first choice's message content is `content`.
    static Reply chat(std::string_view content);
    // A 200 model list holding these ids.
    static Reply models(const std::vector<std::string>& ids);
    // A redirect to `location`.
    static Reply redirect(int status, std::string location);
    // Accepts the request and never answers it.
    static Reply hang();
    // A 200 whose body never ends: `piece` repeated until the client goes away.
    static Reply endless(std::string piece, std::string content_type = "application/octet-stream");
    // `reply`, sent only once the test calls release().
    static Reply held_until_released(Reply reply);
};

class FakeHttpServer {
public:
    // Starts listening on 127.0.0.1 at a free port; returns once it accepts connections.
    FakeHttpServer();
    virtual ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string origin() const;

    // Answers every request to `path` (any method) with `reply` from now on.
    void on(const std::string& path, Reply reply);
    // Answers every request to `path` with what `respond` makes of it (called on the server's
    // worker threads, several at once; it may take its time). A made reply that is never to be
    // answered waits as Reply::hang() does; the other kinds of reply are sent as plain ones.
    void on(const std::string& path, std::function<Reply(const RecordedRequest&)> respond);
    // Lets every held reply go, those waiting now and those still to come.
    void release();
    // Waits until a request to `path` has arrived (at most `limit`); whether one did.
    bool wait_for_request(const std::string& path, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

    // Whether requests() keeps each request (on by default). Benchmarks that send many
    // turn it off; request_count() and connections() still count.
    void set_recording(bool on);
    std::vector<RecordedRequest> requests() const;
    // The recorded requests to one path, in order of arrival.
    std::vector<RecordedRequest> requests_to(std::string_view path) const;
    std::size_t request_count() const;
    // The number of TCP connections that carried at least one request.
    std::size_t connections() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    int port_ = 0;
};

}  // namespace fakes
