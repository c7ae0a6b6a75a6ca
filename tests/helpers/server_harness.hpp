#pragma once
// Running one of our loopback server programs for a test, and talking to it over raw sockets:
// a started program on a free port whose standard error is kept, and plain HTTP/1.1 exchanges
// with deadlines, so a server that never answers fails the test instead of hanging it.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "process/process.hpp"
#include "process/spawn.hpp"
#include "support/loopback.hpp"

namespace server_test {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using support::connect_to;
using support::raise_descriptor_limit;

inline bool send_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t sent = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

// Whether the peer has closed the connection (reading gives end of file or an error) within
// `limit`; data arriving first is read and dropped.
inline bool closed_within(int fd, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    char buffer[4096];
    while (Clock::now() < deadline) {
        pollfd one{fd, POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (::poll(&one, 1, static_cast<int>(std::max<long>(left, 0))) <= 0) return false;
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return true;
    }
    return false;
}

struct RawReply {
    int status = 0;
    std::string head;
    std::string body;
};

// One reply read from `fd` (by Content-Length, or to the end), or nothing when the connection
// ended first or the deadline passed.
inline std::optional<RawReply> read_reply(int fd, Clock::time_point deadline) {
    std::string data;
    char buffer[16384];
    std::size_t head_end = std::string::npos, length = 0;
    bool sized = false;
    while (true) {
        if (head_end == std::string::npos) {
            head_end = data.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                auto at = data.find("Content-Length: ");
                if (at != std::string::npos && at < head_end) {
                    length = std::stoul(data.substr(at + 16));
                    sized = true;
                }
            }
        }
        if (head_end != std::string::npos && sized && data.size() >= head_end + 4 + length) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd one{fd, POLLIN, 0};
        if (::poll(&one, 1, static_cast<int>(left)) <= 0) return std::nullopt;
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            if (head_end != std::string::npos && !sized) break;
            return std::nullopt;
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }
    RawReply reply;
    reply.head = data.substr(0, head_end);
    reply.status = std::stoi(reply.head.substr(9, 3));
    reply.body = data.substr(head_end + 4, sized ? length : std::string::npos);
    return reply;
}

// One request on a fresh connection to `address` (loopback unless given), answered within `limit`.
inline std::optional<RawReply> exchange(int port, const std::string& request, std::chrono::milliseconds limit = 10s,
                                        const char* address = "127.0.0.1") {
    const auto deadline = Clock::now() + limit;
    int fd = connect_to(port, 0, address);
    if (fd < 0) return std::nullopt;
    std::optional<RawReply> reply;
    if (send_all(fd, request)) reply = read_reply(fd, deadline);
    ::close(fd);
    return reply;
}

// A server program started with `argv` and `env`, its standard error in a temporary file,
// waited for until its port accepts connections.
class RunningProgram {
public:
    RunningProgram(std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> env, int port)
        : port_(port) {
        err_ = std::tmpfile();
        auto started = process::spawn(process::SpawnOptions{
            .argv = std::move(argv), .env = std::move(env), .new_group = true, .err = process::Stdio::fd, .err_fd = ::fileno(err_)});
        if (!started) return;
        pid_ = started->pid;
        for (int i = 0; i < 400; ++i) {
            int fd = connect_to(port_);
            if (fd >= 0) {
                ::close(fd);
                up_ = true;
                break;
            }
            if (::kill(pid_, 0) != 0) break;
            std::this_thread::sleep_for(25ms);
        }
    }
    ~RunningProgram() {
        stop();
        if (err_) std::fclose(err_);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool up() const { return up_; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }

    // Ends the program (SIGTERM); its exit code, or -1 when a signal ended it.
    int stop() {
        if (pid_ <= 0) return status_;
        ::kill(-pid_, SIGTERM);
        auto ended = process::wait_status(pid_);
        status_ = ended.ok() && WIFEXITED(*ended) ? WEXITSTATUS(*ended) : -1;
        pid_ = 0;
        return status_;
    }
    // Whether it is still running.
    bool running() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }

    std::string errors() const {
        std::string text;
        if (!err_) return text;
        std::fflush(err_);
        std::rewind(err_);
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, err_)) > 0;) text.append(buffer, got);
        return text;
    }

private:
    int port_;
    std::FILE* err_ = nullptr;
    pid_t pid_ = 0;
    bool up_ = false;
    int status_ = -1;
};

}  // namespace server_test
