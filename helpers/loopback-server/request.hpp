#pragma once
// One HTTP request as our loopback servers receive it, and the reply they give, apart from the
// socket: the listener fills a Request, a server's handler answers it with a Reply.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace loopback {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string path;   // percent-decoded, without the query
    std::string query;  // raw, without "?"
    HeaderList headers; // in the order sent, names as sent
    std::string body;
    // The client ends the connection after this request (HTTP/1.0, or "Connection: close").
    bool closes = false;
    // Set when the request could not be read whole: the status to answer (400, 413, 431, 501)
    // and why. What was read before the fault (method, path, headers) is kept; the body is not,
    // and the connection is closed after the answer.
    int problem_status = 0;
    std::string problem;
    bool head_only() const { return method == "HEAD"; }
};

struct Reply {
    int status = 200;
    HeaderList headers;
    std::string body;
    std::string content_type = "application/json";
    // The request carried the server's key: the listener then counts its connection among its
    // own clients', which never give way to a newcomer.
    bool keyed = false;
};

// The first value of header `name` (any case); nothing when absent.
std::optional<std::string> header_value(const HeaderList& headers, std::string_view name);

// How many times header `name` (any case) was sent.
std::size_t header_count(const HeaderList& headers, std::string_view name);

// True when two header names are the same but for case.
bool same_name(std::string_view a, std::string_view b);

// %XX escapes decoded; anything else (a lone "%", "+") kept as it is.
std::string percent_decode(std::string_view text);

// The first value of member `name` of a query ("+" a space, %XX decoded); nothing when absent.
// A member without "=" has the value "".
std::optional<std::string> query_param(std::string_view query, std::string_view name);

// The reply on the wire: status line, headers, Content-Type and Content-Length (none for 204),
// "Connection: close" when `closing`, then the body unless `head_only`.
std::string serialize(const Reply& reply, bool closing, bool head_only);

}  // namespace loopback
