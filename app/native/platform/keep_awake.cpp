#include "platform/keep_awake.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "process/spawn.hpp"
#include "runner/script_child.hpp"
#include "util/text.hpp"

namespace platform {

namespace {

// How long a fresh inhibitor is watched: one that cannot take its lock ends within it.
constexpr std::chrono::milliseconds kStartGrace{300};

std::optional<std::string> first_existing(std::initializer_list<const char*> paths) {
    for (const char* p : paths) {
        std::error_code ec;
        if (std::filesystem::exists(p, ec)) return std::string(p);
    }
    return std::nullopt;
}

// Reads what arrives on a pipe until its end or `deadline`; true at the end of the stream.
bool drain(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
    std::array<char, 4096> buffer{};
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        into.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

// Reaps the child when it ends before `deadline`; true when it has.
bool reaped_by(pid_t pid, int& status, std::chrono::steady_clock::time_point deadline) {
    while (true) {
        pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) return true;
        if (ended < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

std::vector<std::string> inhibitor_command() {
    auto inhibit = first_existing({"/usr/bin/systemd-inhibit", "/bin/systemd-inhibit"});
    auto sleep = first_existing({"/usr/bin/sleep", "/bin/sleep"});
    if (!inhibit || !sleep) return {};
    return {*inhibit, "--what=idle:sleep", "--who=Orvane", "--why=Keep awake is switched on", "--mode=block",
            *sleep, "infinity"};
}

KeepAwake::KeepAwake(std::vector<std::string> command) : command_(std::move(command)) {}

KeepAwake::~KeepAwake() { stop(); }

void KeepAwake::stop_locked() {
    if (!child_) return;
    pid_t pid = *child_;
    child_.reset();
    // The whole group: killing only the inhibitor would leave its `sleep` running for ever.
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void KeepAwake::stop() {
    std::lock_guard lock(mutex_);
    stop_locked();
}

util::Result<void, std::string> KeepAwake::set(bool on) {
    std::lock_guard lock(mutex_);
    stop_locked();
    if (!on) return {};
    if (command_.empty()) return util::err(std::string("keep-awake needs systemd-inhibit, which is not installed"));

    auto started =
        process::spawn(process::SpawnOptions{.argv = command_, .new_group = true, .err = process::Stdio::pipe});
    if (!started) return util::err("could not start systemd-inhibit: " + started.error());
    pid_t pid = started->pid;

    // An inhibitor that cannot take its lock ends at once; that is a failure, not "on".
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + kStartGrace;
    bool closed = drain(started->err.get(), said, deadline);
    started->err.close();
    int status = 0;
    // A stream closed early means the inhibitor is ending; give it a moment to be reaped.
    if (reaped_by(pid, status, closed ? std::chrono::steady_clock::now() + kStartGrace : deadline)) {
        std::string reason(util::trim(util::utf8_lenient(said)));
        if (auto nl = reason.rfind('\n'); nl != std::string::npos) reason = reason.substr(nl + 1);
        if (reason.empty()) reason = runner::exit_status_text(status);
        ::kill(-pid, SIGKILL);
        return util::err("could not start systemd-inhibit: " + reason);
    }
    child_ = pid;
    return {};
}

std::optional<pid_t> KeepAwake::running_pid() const {
    std::lock_guard lock(mutex_);
    return child_;
}

namespace keep_awake_child {
KeepAwake& CHILD() {
    // Never destroyed: the exit path stops the child explicitly, and threads may still call
    // in while statics are torn down.
    static auto* child = new KeepAwake(inhibitor_command());
    return *child;
}
}  // namespace keep_awake_child

}  // namespace platform
