#pragma once
// A hostile client of a loopback server: many connections that each keep a number of requests
// pipelined in flight and come back as soon as the server closes them.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.hpp"

namespace support {

// Connections that each keep `depth` requests in flight: the request pipelined `depth` times on
// connecting and once more for each reply read; one the server closes is opened again at once.
class PipelinedFlood {
public:
    PipelinedFlood(int port, int connections, int depth, std::string request)
        : port_(port), depth_(depth), request_(std::move(request)), links_(static_cast<std::size_t>(connections)) {
        for (auto& link : links_) open(link);
        runner_ = std::thread([this] { run(); });
    }
    ~PipelinedFlood() {
        stop_ = true;
        runner_.join();
        for (auto& link : links_)
            if (link.fd >= 0) ::close(link.fd);
    }
    PipelinedFlood(const PipelinedFlood&) = delete;
    PipelinedFlood& operator=(const PipelinedFlood&) = delete;

    int reopened() const { return reopened_; }
    long replies() const { return replies_; }

private:
    struct Link {
        int fd = -1;
        std::string tail;  // the last bytes read, for a status line cut in two
    };

    void send_requests(Link& link, int count) {
        std::string burst;
        for (int i = 0; i < count; ++i) burst += request_;
        ::send(link.fd, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    void open(Link& link) {
        link.fd = connect_to(port_);
        link.tail.clear();
        if (link.fd >= 0) send_requests(link, depth_);
    }

    void run() {
        std::vector<pollfd> polled(links_.size());
        char buffer[65536];
        while (!stop_) {
            for (std::size_t i = 0; i < links_.size(); ++i) {
                if (links_[i].fd < 0) open(links_[i]);
                polled[i] = pollfd{links_[i].fd, POLLIN, 0};
            }
            if (::poll(polled.data(), polled.size(), 50) <= 0) continue;
            for (std::size_t i = 0; i < links_.size() && !stop_; ++i) {
                if (polled[i].revents == 0) continue;
                Link& link = links_[i];
                ssize_t got = ::recv(link.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                    ::close(link.fd);
                    link.fd = -1;
                    ++reopened_;
                    continue;
                }
                if (got < 0) continue;
                std::string seen = link.tail + std::string(buffer, static_cast<std::size_t>(got));
                int count = 0;
                for (auto at = seen.find("HTTP/1.1 "); at != std::string::npos; at = seen.find("HTTP/1.1 ", at + 1)) ++count;
                link.tail = seen.substr(seen.size() > 8 ? seen.size() - 8 : 0);
                replies_ += count;
                send_requests(link, count);
            }
        }
    }

    int port_;
    int depth_;
    std::string request_;
    std::vector<Link> links_;
    std::atomic<bool> stop_{false};
    std::atomic<int> reopened_{0};
    std::atomic<long> replies_{0};
    std::thread runner_;
};

}  // namespace support
