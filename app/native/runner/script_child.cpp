#include "runner/script_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "runner/resource_lookup.hpp"
#include "util/text.hpp"

extern char** environ;

namespace runner {

namespace {

std::string system_error(int code) { return std::strerror(code); }

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { close(); }

    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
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

// posix_spawnp would search this process's PATH; a bare name must be found in the PATH the
// child gets, so the search is done here. Empty entries never stand for the current folder.
std::string resolve_program(const std::string& program, const std::string& path) {
    if (program.find('/') != std::string::npos) return program;
    std::string_view rest(path);
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (dir.empty()) continue;
        std::string candidate = std::string(dir) + "/" + program;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// The inherited environment with PATH replaced.
std::vector<std::string> child_environment(const std::string& path) {
    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "PATH=", 5) != 0) env.emplace_back(*entry);
    }
    env.push_back("PATH=" + path);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Splits what arrives on the error stream into lines and hands each on at once.
class LineSplitter {
public:
    explicit LineSplitter(const LineSink& sink) : sink_(sink) {}

    void feed(std::string_view bytes) {
        pending_.append(bytes);
        std::size_t start = 0;
        for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
            emit(std::string_view(pending_).substr(start, nl - start));
        }
        pending_.erase(0, start);
    }
    // The last line may end without a line feed.
    void finish() {
        if (!pending_.empty()) emit(pending_);
        pending_.clear();
    }

private:
    void emit(std::string_view line) {
        if (sink_) sink_(util::utf8_lenient(line));
    }

    const LineSink& sink_;
    std::string pending_;
};

}  // namespace

std::string exit_status_text(int wait_status) {
    if (WIFEXITED(wait_status)) return "exit status: " + std::to_string(WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) {
        int sig = WTERMSIG(wait_status);
        std::string text = "signal: " + std::to_string(sig);
        if (const char* abbrev = sigabbrev_np(sig); abbrev != nullptr) text += " (SIG" + std::string(abbrev) + ")";
        if (WCOREDUMP(wait_status)) text += " (core dumped)";
        return text;
    }
    return "wait status: " + std::to_string(wait_status);
}

util::Result<ScriptOutcome, ChildFailure> run_script_child(const ScriptCommand& command, const LineSink& on_line,
                                                           const StartedSink& on_started) {
    auto launch_error = [](std::string reason) { return util::err(ChildFailure{true, std::move(reason)}); };

    const std::string path = script_path_env();
    const std::string program = resolve_program(command.program, path);
    if (program.empty()) return launch_error(system_error(ENOENT));

    auto out = make_pipe();
    if (!out) return launch_error(out.error());
    auto err = make_pipe();
    if (!err) return launch_error(err.error());

    std::vector<std::string> argv_store;
    argv_store.push_back(command.program);
    argv_store.insert(argv_store.end(), command.args.begin(), command.args.end());
    auto argv = pointers(argv_store);
    auto env_store = child_environment(path);
    auto envp = pointers(env_store);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (!command.inherit_stdin) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out->write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err->write.get(), 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return launch_error(system_error(rc));
    if (on_started) on_started(pid);

    // Only our ends stay open, so each stream ends when the child and everything it started
    // have closed it.
    out->write.close();
    err->write.close();
    Fd from_out = std::move(out->read);
    Fd from_err = std::move(err->read);

    ScriptOutcome outcome;
    LineSplitter lines(on_line);
    std::array<char, 8192> buffer{};
    while (from_out.open() || from_err.open()) {
        std::array<pollfd, 2> fds{};
        nfds_t count = 0;
        if (from_out.open()) fds[count++] = pollfd{from_out.get(), POLLIN, 0};
        if (from_err.open()) fds[count++] = pollfd{from_err.get(), POLLIN, 0};
        if (poll(fds.data(), count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            bool is_out = from_out.open() && fds[i].fd == from_out.get();
            Fd& source = is_out ? from_out : from_err;
            ssize_t got = read(source.get(), buffer.data(), buffer.size());
            if (got > 0) {
                std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
                if (is_out) {
                    outcome.out.append(chunk);
                } else {
                    lines.feed(chunk);
                }
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                // End of the stream or a read error: this stream is done.
                source.close();
            }
        }
    }
    lines.finish();
    from_out.close();
    from_err.close();

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return util::err(ChildFailure{false, system_error(errno)});
    }
    outcome.wait_status = status;
    return outcome;
}

}  // namespace runner
