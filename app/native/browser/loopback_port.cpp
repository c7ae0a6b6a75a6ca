/*
 * Tests a local TCP port from both sides: port_accepts connects to it as a client, port_free tries
 * to bind it as a server. Each works on a temporary Socket whose destructor closes the descriptor,
 * so a probe keeps no connection or binding open.
 */
#include "browser/loopback_port.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace browser {

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

class Socket {
public:
    explicit Socket(int flags) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0)) {}
    // A copy would close the same descriptor twice.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

bool port_accepts(std::uint16_t port, std::chrono::milliseconds timeout) {
    Socket sock(SOCK_NONBLOCK);
    if (sock.fd() < 0) return false;
    sockaddr_in address = loopback(port);
    if (::connect(sock.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
    // A non-blocking connect that cannot finish at once reports EINPROGRESS and goes on in the
    // background; other errors count as not accepting.
    if (errno != EINPROGRESS) return false;
    pollfd waiting{sock.fd(), POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    // Writable means only that the attempt ended; SO_ERROR tells success (0) from a failure such
    // as ECONNREFUSED.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(sock.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return false;
    return error == 0;
}

bool port_free(std::uint16_t port) {
    Socket sock(0);
    if (sock.fd() < 0) return false;
    // The server binds with address reuse too, so a port that only lingers in TIME_WAIT is free.
    int on = 1;
    ::setsockopt(sock.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = loopback(port);
    // The socket is bound but never listens, so no client can connect to it during the probe.
    return ::bind(sock.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace browser
