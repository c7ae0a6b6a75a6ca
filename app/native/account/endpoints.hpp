#pragma once
// The two online endpoints the account brings, and keeping them apart from the endpoints the
// user entered. Account endpoints are those at the two account addresses of the base in
// force; they name the access token by reference, never by value.

#include <vector>

#include "config/config.hpp"

namespace account {

// "Dovrel Seoul" and "Dovrel relay", in that order, keyed with the token reference.
std::vector<config::Endpoint> endpoints();

bool is_account_endpoint(const config::Endpoint& endpoint);

// The account endpoints first, then the user's own endpoints in their order. Any earlier
// account endpoint (one holding a token in the clear among them) is replaced.
std::vector<config::Endpoint> with_account_endpoints(const std::vector<config::Endpoint>& list);

// The user's own endpoints, in their order.
std::vector<config::Endpoint> without_account_endpoints(const std::vector<config::Endpoint>& list);

}  // namespace account
