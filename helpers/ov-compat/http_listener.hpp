#pragma once
// The API on a TCP port, through the loopback listener our servers share: keep-alive
// connections, requests read whole before one of 32 workers answers them (/health on the
// listener's own thread), bodies up to 128 KiB; in LAN mode a bound on the connections of each
// other device.

#include <cstdint>
#include <string>

#include "api.hpp"
#include "listener.hpp"

namespace compat_server {

class HttpListener {
public:
    explicit HttpListener(Api& api);

    // Binds host:port; the error text when it cannot.
    std::string bind(const std::string& host, std::uint16_t port);
    // Serves until stop(); call after a successful bind.
    void serve();
    // Any thread; makes serve() return.
    void stop();

private:
    loopback::Listener listener_;
};

}  // namespace compat_server
