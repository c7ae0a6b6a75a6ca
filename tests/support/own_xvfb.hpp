#pragma once
// An X server of the test's own: Xvfb reports the display it took through -displayfd (here its
// standard output), so tests never guess a free display number. Stopped by the pid started.

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include "process/spawn.hpp"

namespace support {

class OwnXvfb {
public:
    // On a free display number, or on `number` when given. Check running() afterwards.
    explicit OwnXvfb(std::optional<int> number = std::nullopt) {
        process::SpawnOptions options;
        options.program = "Xvfb";
        options.argv = {"Xvfb"};
        if (number) options.argv.push_back(":" + std::to_string(*number));
        // -noreset: a client connecting while the server resets after its last client left
        // would be refused.
        for (const char* arg :
             {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "640x480x24"}) {
            options.argv.emplace_back(arg);
        }
        options.out = process::Stdio::pipe;
        options.err = process::Stdio::null;
        auto child = process::spawn(options);
        if (!child) return;
        pid_ = child.value().pid;
        out_ = std::move(child.value().out);
        // The number arrives once the server accepts clients; a server that fails to start
        // closes the pipe instead.
        std::string text;
        pollfd pfd{out_.get(), POLLIN, 0};
        while (text.find('\n') == std::string::npos && ::poll(&pfd, 1, 30000) > 0) {
            char buffer[32];
            ssize_t n = ::read(out_.get(), buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        if (text.find('\n') == std::string::npos) {
            stop();
            return;
        }
        number_ = std::atoi(text.c_str());
    }
    ~OwnXvfb() { stop(); }
    OwnXvfb(const OwnXvfb&) = delete;
    OwnXvfb& operator=(const OwnXvfb&) = delete;

    bool running() const { return number_.has_value(); }
    int number() const { return number_.value_or(-1); }
    std::string display() const { return ":" + std::to_string(number()); }

    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            (void)process::wait_status(pid_);
        }
        pid_ = -1;
        number_.reset();
    }

private:
    pid_t pid_ = -1;
    process::Fd out_;
    std::optional<int> number_;
};

}  // namespace support
