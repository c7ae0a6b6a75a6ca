#pragma once
// A request to the account server, shared by the core's client and the application's own
// account requests.

#include <chrono>
#include <string>
#include <string_view>

#include "http/client.hpp"

namespace account {

// `path` (with any query) under the base in force, with this time-out. A redirect is read as
// the reply it is, so a password or token never goes on to another host.
http::Request account_request(http::Method method, std::string_view path, std::chrono::milliseconds timeout);

// "could not reach the account server: {}" with the HTTP client's text.
std::string unreachable_text(const http::TransportError& failure);

}  // namespace account
