/*
 * Finds the LAN address by asking the system which local address it would route from, unless a
 * replacement source is set.
 */
#include "compat/lan_ip.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

namespace compat {

namespace {

// Guards g_source, which one thread may replace while another asks for the address.
std::mutex g_mutex;
std::function<std::optional<std::string>()> g_source;

std::optional<std::string> route_address() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> found;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(80);
    ::inet_pton(AF_INET, "8.8.8.8", &remote.sin_addr);
    sockaddr_in local{};
    socklen_t size = sizeof local;
    char text[INET_ADDRSTRLEN]{};
    // Each step needs the one before: connect picks the route and with it the local address that
    // getsockname reads. A failure leaves `found` empty, and the socket is closed either way.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0 &&
        ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) != nullptr) {
        found = text;
    }
    ::close(fd);
    return found;
}

}  // namespace

std::optional<std::string> lan_ip() {
    std::function<std::optional<std::string>()> source;
    {
        // Held only for the copy: a source that called set_lan_ip_source would deadlock if it ran
        // under this lock.
        std::lock_guard lock(g_mutex);
        source = g_source;
    }
    return source ? source() : route_address();
}

void set_lan_ip_source(std::function<std::optional<std::string>()> source) {
    std::lock_guard lock(g_mutex);
    g_source = std::move(source);
}

}  // namespace compat
