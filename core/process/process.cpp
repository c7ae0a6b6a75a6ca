/*
 * Runs a child process to its end from a single thread, with poll moving bytes on all three
 * streams so that neither side blocks the other. run builds the spawn options, hands the child to
 * exchange, then waits for it and turns what happened into an Output or an error text. exchange
 * records limits and failures in its result and closes the streams but does not reap, so its
 * caller must wait for the child afterwards.
 */
#include "process/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "process/process_tree.hpp"
#include "util/text.hpp"

namespace process {

namespace {

std::string system_error(int code) { return std::strerror(code); }

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end this whole
// process. While feeding, the signal is blocked for this thread only; one raised by our own
// write is taken back before the old mask returns, so it is never delivered.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipe_set_);
        sigaddset(&pipe_set_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_mask_);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE already pending here was not raised by our write; remembering it keeps the
        // destructor from swallowing it.
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeGuard() {
        if (raised_ && !was_pending_) {
            timespec zero{};
            // The zero time-out makes this a check, not a wait; only an interrupted call is
            // repeated.
            while (sigtimedwait(&pipe_set_, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

    void raised() { raised_ = true; }

private:
    sigset_t pipe_set_{};
    sigset_t old_mask_{};
    bool was_pending_ = false;
    bool raised_ = false;
};

// A group leader goes with everything it started, also what left its group.
void kill_child(const Child& child) {
    // A pid of 0 or below would make kill address more than one process: 0 means this process's
    // own group, -1 everything it may signal.
    if (child.pid <= 0) return;
    if (child.leads_group) {
        kill_tree(child.pid);
    } else {
        ::kill(child.pid, SIGKILL);
    }
}

// Milliseconds until the deadline for poll: -1 without one, 0 once it has passed.
int poll_wait(const std::optional<std::chrono::steady_clock::time_point>& deadline) {
    if (!deadline) return -1;
    // The cap of 1,000,000 ms keeps the result within an int; with more time left, poll returns
    // early and the loop in exchange asks again. With 2500 ms left the answer is 2501.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    // Rounded up, so the loop never spins on a sub-millisecond remainder.
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count() + 1, 1'000'000));
}

}  // namespace

Exchanged exchange(Child& child, std::string_view input, const Sink& on_out, const Sink& on_err,
                   const Limits& limits) {
    Fd& to_child = child.in;
    Fd& from_out = child.out;
    Fd& from_err = child.err;
    // Without O_NONBLOCK a write larger than the pipe's free space would wait for the child to
    // read, while the child may itself be waiting for its output to be read.
    if (to_child.open()) fcntl(to_child.get(), F_SETFL, fcntl(to_child.get(), F_GETFL) | O_NONBLOCK);
    // The loop closes this pipe after a write that completes the input; with nothing to write, it
    // is closed here so the child sees the end at once.
    if (to_child.open() && input.empty()) to_child.close();

    Exchanged result;
    std::size_t fed = 0;
    std::size_t out_bytes = 0;
    std::size_t err_bytes = 0;
    {
        std::optional<SigpipeGuard> guard;
        if (to_child.open()) guard.emplace();
        std::array<char, 65536> buffer{};
        while (to_child.open() || from_out.open() || from_err.open()) {
            std::array<pollfd, 3> fds{};
            nfds_t count = 0;
            auto watch = [&](const Fd& fd, short events) {
                if (fd.open()) fds[count++] = pollfd{fd.get(), events, 0};
            };
            watch(to_child, POLLOUT);
            watch(from_out, POLLIN);
            watch(from_err, POLLIN);
            // Checked before each poll rather than only when poll times out, so a child that
            // writes without pause is stopped too.
            if (limits.deadline && std::chrono::steady_clock::now() >= *limits.deadline) {
                result.timed_out = true;
                kill_child(child);
                break;
            }
            if (poll(fds.data(), count, poll_wait(limits.deadline)) < 0) {
                if (errno == EINTR) continue;
                result.failure = system_error(errno);
                break;
            }
            for (nfds_t i = 0; i < count; ++i) {
                if (fds[i].revents == 0) continue;
                int fd = fds[i].fd;
                if (to_child.open() && fd == to_child.get()) {
                    // An input of 100,000 bytes is offered as 65,536 first; if the pipe takes only
                    // 4,096 of them, the next round continues from there.
                    std::size_t chunk = std::min<std::size_t>(input.size() - fed, buffer.size());
                    ssize_t written = write(fd, input.data() + fed, chunk);
                    if (written > 0) {
                        fed += static_cast<std::size_t>(written);
                        if (fed == input.size()) to_child.close();
                    } else if (written < 0 && errno == EPIPE) {
                        // The child closed its input early; what it did is judged by its exit.
                        guard->raised();
                        result.input_taken = false;
                        to_child.close();
                    } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                        if (result.failure.empty()) result.failure = system_error(errno);
                        result.input_taken = false;
                        // Reached when the write made no progress yet poll reports the read end
                        // gone; left open, the pipe would make every later poll return at once.
                        to_child.close();
                    } else if ((fds[i].revents & (POLLERR | POLLHUP)) != 0 && written <= 0) {
                        result.input_taken = false;
                        to_child.close();
                    }
                    continue;
                }
                bool is_out = from_out.open() && fd == from_out.get();
                Fd& source = is_out ? from_out : from_err;
                ssize_t got = read(fd, buffer.data(), buffer.size());
                if (got > 0) {
                    std::size_t& seen = is_out ? out_bytes : err_bytes;
                    // Each stream has its own count, taken before the sink is called: exactly
                    // output_limit bytes may pass, and the chunk that exceeds it is not delivered.
                    seen += static_cast<std::size_t>(got);
                    if (seen > limits.output_limit) {
                        result.overflowed = true;
                        kill_child(child);
                        break;
                    }
                    const Sink& sink = is_out ? on_out : on_err;
                    if (sink) sink(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
                } else if (got == 0) {
                    source.close();
                } else if (errno != EAGAIN && errno != EINTR) {
                    if (result.failure.empty()) result.failure = system_error(errno);
                    source.close();
                }
            }
            if (result.overflowed) break;
        }
    }
    // Close whatever a failed poll left open, so the child sees the end of its input.
    to_child.close();
    from_out.close();
    from_err.close();
    return result;
}

util::Result<Output, std::string> run(const Command& command) {
    SpawnOptions options;
    options.argv.reserve(command.args.size() + 1);
    options.argv.push_back(command.program.string());
    options.argv.insert(options.argv.end(), command.args.begin(), command.args.end());
    options.env = command.env;
    options.new_group = true;
    options.in = command.input ? Stdio::pipe : Stdio::null;
    options.out = Stdio::pipe;
    options.err = Stdio::pipe;
    auto child = spawn(options);
    if (!child) return util::err(child.error());

    Output result;
    const std::string_view input = command.input ? std::string_view(*command.input) : std::string_view();
    Limits limits;
    limits.output_limit = command.output_limit;
    if (command.time_limit) limits.deadline = std::chrono::steady_clock::now() + *command.time_limit;
    auto exchanged = exchange(
        *child, input, [&result](std::string_view bytes) { result.out.append(bytes); },
        [&result](std::string_view bytes) { result.err.append(bytes); }, limits);
    result.input_taken = exchanged.input_taken;

    // Reaped before any error from the exchange is returned, so a killed child does not stay
    // behind as a zombie.
    auto status = wait_status(child->pid);
    if (!status) return util::err(status.error());
    // The limits are judged before the exit status, since a child killed for one would otherwise
    // be reported as ended by a signal. Seconds are cut down: a limit of 2500 ms reads "2 s".
    if (exchanged.timed_out) {
        auto whole = std::chrono::duration_cast<std::chrono::seconds>(*command.time_limit).count();
        return util::err("no answer after " + std::to_string(whole) + " s, stopped");
    }
    if (exchanged.overflowed) {
        return util::err("stopped: its output passed " + util::size_text(command.output_limit));
    }
    if (!exchanged.failure.empty()) return util::err(exchanged.failure);
    // A non-zero exit code or a fatal signal is still a successful Result; the caller judges it
    // through status.
    if (WIFEXITED(*status)) {
        result.status.code = WEXITSTATUS(*status);
    } else if (WIFSIGNALED(*status)) {
        result.status.signal = WTERMSIG(*status);
    }
    return result;
}

}  // namespace process
