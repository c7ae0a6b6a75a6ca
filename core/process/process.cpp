#include "process/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace process {

namespace {

std::string system_error(int code) { return std::strerror(code); }

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = other.release();
        }
        return *this;
    }
    ~Fd() { close(); }

    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

util::Result<Pipe, std::string> make_pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return util::err(system_error(errno));
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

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
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeGuard() {
        if (raised_ && !was_pending_) {
            timespec zero{};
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

struct Spawned {
    pid_t pid = -1;
};

util::Result<Spawned, std::string> spawn(const Command& command, Pipe* in, Pipe& out, Pipe& err) {
    std::vector<std::string> argv_store;
    argv_store.reserve(command.args.size() + 1);
    argv_store.push_back(command.program.string());
    argv_store.insert(argv_store.end(), command.args.begin(), command.args.end());
    std::vector<char*> argv;
    argv.reserve(argv_store.size() + 1);
    for (auto& arg : argv_store) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);

    if (in != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, in->read.get(), 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
    // Whatever else this process holds open (sockets, other children's pipes) stays here.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string& program = argv_store.front();
    pid_t pid = -1;
    int rc = program.find('/') == std::string::npos
                 ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                 : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return util::err(system_error(rc));
    return Spawned{pid};
}

util::Result<ExitStatus, std::string> wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return util::err(system_error(errno));
    }
    ExitStatus exit;
    if (WIFEXITED(status)) {
        exit.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exit.signal = WTERMSIG(status);
    }
    return exit;
}

}  // namespace

util::Result<Output, std::string> run(const Command& command) {
    std::optional<Pipe> in;
    if (command.input) {
        auto made = make_pipe();
        if (!made) return util::err(made.error());
        in = std::move(*made);
    }
    auto out = make_pipe();
    if (!out) return util::err(out.error());
    auto err = make_pipe();
    if (!err) return util::err(err.error());

    auto spawned = spawn(command, in ? &*in : nullptr, *out, *err);
    if (!spawned) return util::err(spawned.error());

    // Only the parent's ends stay open here, so each stream ends when the child closes it.
    Fd to_child;
    if (in) {
        in->read.close();
        to_child = std::move(in->write);
        fcntl(to_child.get(), F_SETFL, fcntl(to_child.get(), F_GETFL) | O_NONBLOCK);
    }
    out->write.close();
    err->write.close();
    Fd from_out = std::move(out->read);
    Fd from_err = std::move(err->read);

    Output result;
    std::string failure;
    std::size_t fed = 0;
    const std::string empty;
    const std::string& input = command.input ? *command.input : empty;
    if (to_child.open() && input.empty()) to_child.close();

    {
        SigpipeGuard guard;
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
            if (poll(fds.data(), count, -1) < 0) {
                if (errno == EINTR) continue;
                failure = system_error(errno);
                break;
            }
            for (nfds_t i = 0; i < count; ++i) {
                if (fds[i].revents == 0) continue;
                int fd = fds[i].fd;
                if (to_child.open() && fd == to_child.get()) {
                    std::size_t chunk = std::min<std::size_t>(input.size() - fed, buffer.size());
                    ssize_t written = write(fd, input.data() + fed, chunk);
                    if (written > 0) {
                        fed += static_cast<std::size_t>(written);
                        if (fed == input.size()) to_child.close();
                    } else if (written < 0 && errno == EPIPE) {
                        // The child closed its input early; what it did is judged by its exit.
                        guard.raised();
                        result.input_taken = false;
                        to_child.close();
                    } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                        if (failure.empty()) failure = system_error(errno);
                        result.input_taken = false;
                        to_child.close();
                    } else if ((fds[i].revents & (POLLERR | POLLHUP)) != 0 && written <= 0) {
                        result.input_taken = false;
                        to_child.close();
                    }
                    continue;
                }
                Fd& source = (from_out.open() && fd == from_out.get()) ? from_out : from_err;
                std::string& sink = (&source == &from_out) ? result.out : result.err;
                ssize_t got = read(fd, buffer.data(), buffer.size());
                if (got > 0) {
                    sink.append(buffer.data(), static_cast<std::size_t>(got));
                } else if (got == 0) {
                    source.close();
                } else if (errno != EAGAIN && errno != EINTR) {
                    if (failure.empty()) failure = system_error(errno);
                    source.close();
                }
            }
        }
    }
    // Close whatever a failed poll left open, so the child sees the end of its input.
    to_child.close();
    from_out.close();
    from_err.close();

    auto exit = wait_for(spawned->pid);
    if (!exit) return util::err(exit.error());
    if (!failure.empty()) return util::err(failure);
    result.status = *exit;
    return result;
}

}  // namespace process
