/*
 * Puts the API behind an HTTP server: requests under the registered methods are copied into an
 * ApiRequest, passed to `api.handle`, and the ApiReply is copied back, so routing is left to the
 * API. The constructor sets limits and handlers, `bind` claims the port, and `serve` then blocks
 * until `stop`. Handlers run on pool threads and share the one Api that State holds by reference,
 * which must therefore outlive the listener.
 */
#include "http_listener.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace compat_server {

namespace {

ApiRequest to_api(const httplib::Request& request) {
    ApiRequest api;
    api.method = request.method;
    api.path = request.path;
    // The query is cut from the raw target, so it stays percent-encoded: `/a?b=%20` gives `b=%20`.
    if (auto mark = request.target.find('?'); mark != std::string::npos) api.query = request.target.substr(mark + 1);
    for (const auto& [name, value] : request.headers) {
        // httplib adds the peer's addresses as headers of its own; the client never sent them.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
        api.headers.emplace_back(name, value);
    }
    api.body = request.body;
    return api;
}

void apply(const ApiReply& reply, httplib::Response& response) {
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    // A reply without a content type goes out with no body, even if `reply.body` holds something.
    if (!reply.content_type.empty()) {
        response.set_content(reply.body, reply.content_type);
    } else {
        response.body.clear();
    }
}

}  // namespace

struct HttpListener::State {
    explicit State(Api& served) : api(served) {}
    Api& api;
    httplib::Server server;
    int socket = -1;
};

HttpListener::HttpListener(Api& api) : state_(std::make_unique<State>(api)) {
    auto& server = state_->server;
    // The server takes ownership of the pool it is handed.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server.set_payload_max_length(kMaxBody);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_timeout(5);
    server.set_keep_alive_max_count(1000);
    server.set_tcp_nodelay(true);
    // The listening socket passes through here before it is bound; it is kept so that its
    // backlog can be raised from the library's built-in 5 once it listens.
    server.set_socket_options([state = state_.get()](int socket) {
        // Lets a restart bind the port while old connections still linger in TIME_WAIT.
        int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        state->socket = socket;
    });
    auto handler = [state = state_.get()](const httplib::Request& request, httplib::Response& response) {
        apply(state->api.handle(to_api(request)), response);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
    // The library's own refusals (a body over the limit) in the endpoint's JSON form.
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [state = state_.get()](const httplib::Request& request, httplib::Response& response) {
        // Only 413 is rewritten; other error statuses, including those the API itself returned, go
        // out as they are.
        if (response.status != 413) return httplib::Server::HandlerResponse::Unhandled;
        apply(state->api.too_large(to_api(request)), response);
        return httplib::Server::HandlerResponse::Handled;
    }));
}

// Defined here because State is incomplete in the header.
HttpListener::~HttpListener() = default;

std::string HttpListener::bind(const std::string& host, std::uint16_t port) {
    if (!state_->server.bind_to_port(host, port)) return "cannot listen on " + host + ":" + std::to_string(port);
    // Calling listen() again on a socket that already listens just changes its backlog.
    if (state_->socket >= 0) ::listen(state_->socket, 128);
    return {};
}

void HttpListener::serve() { state_->server.listen_after_bind(); }

void HttpListener::stop() { state_->server.stop(); }

}  // namespace compat_server
