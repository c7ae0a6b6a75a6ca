/*
 * Puts the base address, looked up anew for each request, in front of a path.
 */
#include "account/request.hpp"

#include "account/base.hpp"

namespace account {

http::Request account_request(http::Method method, std::string_view path, std::chrono::milliseconds timeout) {
    http::Request request;
    request.method = method;
    // Joined without a separator: `path` must begin with "/", since the base carries no trailing
    // one.
    request.url = base_in_force() + std::string(path);
    request.timeout = timeout;
    request.follow_redirects = false;
    return request;
}

std::string unreachable_text(const http::TransportError& failure) {
    return "could not reach the account server: " + failure.text;
}

}  // namespace account
