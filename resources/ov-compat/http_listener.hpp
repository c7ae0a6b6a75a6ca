#pragma once
// The API on a TCP port (cpp-httplib): keep-alive connections, a pool of 32 workers, bodies up
// to 128 KiB, silent clients closed after 5 s.

#include <cstdint>
#include <memory>
#include <string>

#include "api.hpp"

namespace compat_server {

class HttpListener {
public:
    explicit HttpListener(Api& api);
    ~HttpListener();

    // Binds host:port; the error text when it cannot.
    std::string bind(const std::string& host, std::uint16_t port);
    // Serves until stop(); call after a successful bind.
    void serve();
    // Any thread; makes serve() return.
    void stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace compat_server
