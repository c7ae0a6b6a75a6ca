#pragma once
// This machine's address on the local network, for the addresses the page shows.

#include <functional>
#include <optional>
#include <string>

namespace compat {

// The local address the system would use to reach the wider network: a UDP socket connected
// to 8.8.8.8:80 (connecting a datagram socket sends nothing; it only chooses a route). Nothing
// on any failure. Or, while a test has set one, what that source answers.
std::optional<std::string> lan_ip();

// Replaces the source of lan_ip() (empty: the real one). For tests.
void set_lan_ip_source(std::function<std::optional<std::string>()> source);

}  // namespace compat
