#pragma once
// Blocking HTTP(S) requests through one process-wide client that keeps connections alive.
//
// Every user of the core (the chat-completions client, the account client, the application)
// sends through `http::send`. The client is built on first use, once, even when several
// threads make their first request at the same time; a process that cannot build it ends
// with a message on standard error. Any thread may call `send`, several at once: sequential
// requests reuse one idle connection to the same server.
//
// Only http and https are spoken, also when a reply redirects. Redirects are followed (at
// most 10) unless the request turns that off; the credentials (`bearer`, `authorization`) go to the request's own scheme, host and port only, never on
// to another one that a redirect names.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace http {

enum class Method { Get, Post, Put, Patch, Delete };

using Header = std::pair<std::string, std::string>;

struct Request {
    Method method = Method::Get;
    std::string url;
    // Extra headers, sent as given. Never put credentials here: use `bearer`.
    std::vector<Header> headers;
    // Sent as "Authorization: Bearer <token>" (also when the token is empty).
    std::optional<std::string> bearer;
    // A whole "Authorization" value of another scheme ("DeepL-Auth-Key <key>"), for a server
    // that wants one. Like `bearer`, it never follows a redirect to another scheme, host or port.
    // Ignored when `bearer` is set.
    std::optional<std::string> authorization;
    // The request body; sent with every method but Get.
    std::string body;
    // Bounds the whole exchange, connecting and redirects included.
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    // Off: a redirect is answered as the reply it is (its status and Location), and nothing
    // is sent to the address it names.
    bool follow_redirects = true;
    // A reply body longer than this fails the request ("the reply passed {MiB} MiB") rather
    // than grow without limit; no real reply comes near it.
    std::size_t max_body = 32 * 1024 * 1024;
};

struct Response {
    int status = 0;
    // The headers of the final reply, names as the server wrote them.
    std::vector<Header> headers;
    std::string body;

    // The first header of that name (compared without case), or nothing.
    std::optional<std::string_view> header(std::string_view name) const;
};

// A request that got no HTTP reply at all. A reply with any status is a Response.
struct TransportError {
    enum class Kind {
        Refused,         // no connection could be made (refused, unreachable)
        TimedOut,        // the time-out ran out
        NameNotFound,    // the host name did not resolve
        InvalidRequest,  // refused before sending: bad URL, scheme other than http(s), control characters
        Stopped,         // a streaming receiver asked to stop (send_streaming only)
        Other,           // TLS, protocol and every other transport failure
    };
    Kind kind = Kind::Other;
    // The HTTP library's description, e.g. "Failed to connect to 127.0.0.1 port 1 ...".
    std::string text;
};

using Outcome = util::Result<Response, TransportError>;

// Sends one request and waits for the whole reply or the time-out. Never throws.
Outcome send(const Request& request);

// What receives a streamed reply, on the calling thread. Either function may answer false to
// stop the transfer at once; send_streaming then fails with Kind::Stopped.
struct StreamReceiver {
    // The final reply's status and headers (its body empty), once, before any chunk; also
    // for a reply without a body.
    std::function<bool(const Response& head)> on_head;
    // Each piece of the body as it arrives.
    std::function<bool(std::string_view chunk)> on_chunk;
};

// As send, but the body goes to `receiver` piece by piece instead of into memory: the
// answered Response has the status and headers and an empty body. The time-out bounds the
// whole transfer.
Outcome send_streaming(const Request& request, const StreamReceiver& receiver);

}  // namespace http
