#pragma once
// Probes of a TCP port on 127.0.0.1. Any thread may call them; each blocks at most its time-out.

#include <chrono>
#include <cstdint>

namespace browser {

// True when a connection to 127.0.0.1:port is accepted within `timeout` (it is closed at once).
bool port_accepts(std::uint16_t port, std::chrono::milliseconds timeout);

// True when nothing listens on 127.0.0.1:port, so that a new server can bind it.
bool port_free(std::uint16_t port);

}  // namespace browser
