/*
 * Starts children with posix_spawn and follows them until they are reaped. spawn makes the pipes
 * through join, lists the child's stream set-up through hand_over, and records the pid of a child
 * that leads a group. wait_status and reap_when_ended wait in two steps, dropping the pid from
 * g_groups between the child's end and its reaping. stop_all_groups depends on that order: while
 * it holds g_groups_mutex, the recorded children cannot be reaped by either of them.
 */
#include "process/spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "process/process_tree.hpp"

extern char** environ;

namespace process {

void Fd::close() {
    if (fd_ >= 0) ::close(fd_);
    // Marks the descriptor as closed, so that a second call or the destructor does not close a
    // number that may have been reused since.
    fd_ = -1;
}

namespace {

std::string system_error(int code) { return std::strerror(code); }

// The group leaders started here and not yet waited for.
std::mutex g_groups_mutex;
std::set<pid_t> g_groups;

void record_group(pid_t pid) {
    std::lock_guard lock(g_groups_mutex);
    g_groups.insert(pid);
}

// Waits until the child has ended without reaping it, then drops it from the record: while it
// is a zombie its pid cannot be reused.
void forget_when_ended(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves the child waitable, so the waitpid that the callers make next still gets its
    // status.
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(g_groups_mutex);
    g_groups.erase(pid);
}

// The result points into `strings`, which must outlive it and stay unchanged; the null at the end
// is how the list's length is found.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// This process's environment without the entries `changes` replaces, then the changes.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        bool replaced = false;
        for (const auto& [name, value] : changes) {
            // The "=" must follow the name at once: for a change to PATH, "PATH=/bin" is replaced,
            // but "PATHEXT=x" stays, since its character at index 4 is "E".
            if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') replaced = true;
        }
        if (!replaced) env.emplace_back(text);
    }
    for (const auto& [name, value] : changes) env.push_back(name + "=" + value);
    return env;
}

// One standard stream of the child: the child's end to hand over, and the end kept here.
struct Joined {
    Fd child_end;
    Fd our_end;
};

// Gives two closed Fds unless a pipe is asked for. The child reads its standard input, so it gets
// the read end there; for output and error the ends are swapped.
util::Result<Joined, std::string> join(Stdio how, bool child_reads) {
    if (how != Stdio::pipe) return Joined{};
    int fds[2];
    // O_CLOEXEC is set as the pipe is made, so no program started by another thread in between
    // inherits an end; the dup2 in hand_over gives the child a copy without the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return util::err(system_error(errno));
    Fd read_end(fds[0]);
    Fd write_end(fds[1]);
    if (child_reads) return Joined{std::move(read_end), std::move(write_end)};
    return Joined{std::move(write_end), std::move(read_end)};
}

void hand_over(posix_spawn_file_actions_t& actions, Stdio how, const Joined& joined, int given, int target) {
    switch (how) {
        case Stdio::fd:
            posix_spawn_file_actions_adddup2(&actions, given, target);
            break;
        case Stdio::inherit:
            break;
        case Stdio::null:
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
            break;
        case Stdio::pipe:
            posix_spawn_file_actions_adddup2(&actions, joined.child_end.get(), target);
            break;
    }
}

}  // namespace

util::Result<Child, std::string> spawn(const SpawnOptions& options) {
    if (options.argv.empty()) return util::err(system_error(EINVAL));
    for (auto [how, fd] : {std::pair{options.in, options.in_fd}, {options.out, options.out_fd}, {options.err, options.err_fd}}) {
        if (how == Stdio::fd && fd < 0) return util::err(system_error(EBADF));
    }
    std::vector<std::string> argv_store(options.argv);
    auto argv = pointers(argv_store);
    std::optional<std::vector<std::string>> env_store;
    if (!options.env.empty()) env_store = child_environment(options.env);
    std::vector<char*> envp;
    if (env_store) envp = pointers(*env_store);
    const std::string& program = options.program.empty() ? argv_store.front() : options.program;

    auto in = join(options.in, true);
    if (!in) return util::err(in.error());
    auto out = join(options.out, false);
    if (!out) return util::err(out.error());
    auto err = join(options.err, false);
    if (!err) return util::err(err.error());

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // These copies come before the closing of everything from 3 up, because the descriptors they
    // are made from may be among those.
    hand_over(actions, options.in, *in, options.in_fd, 0);
    hand_over(actions, options.out, *out, options.out_fd, 1);
    hand_over(actions, options.err, *err, options.err_fd, 2);
    // Whatever else this process holds open (sockets, other children's pipes) stays here.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Takes effect before the program is started, so a relative program path holding a "/" is
    // resolved from the new folder.
    if (!options.working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());

    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.new_group) {
        // Group 0 stands for a new group numbered after the child, which is why stop_all_groups
        // can use the pid as a group id.
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = -1;
    char** child_env = env_store ? envp.data() : environ;
    int rc = program.find('/') == std::string::npos
                 ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), child_env)
                 : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), child_env);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) return util::err(system_error(rc));
    if (options.new_group) record_group(pid);

    // Only this process's ends stay open here, so each stream ends when the child (and all it
    // started) has closed it.
    return Child{pid, options.new_group, std::move(in->our_end), std::move(out->our_end), std::move(err->our_end)};
}

util::Result<int, std::string> wait_status(pid_t pid, const std::function<void()>& on_ended) {
    forget_when_ended(pid);
    if (on_ended) on_ended();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return util::err(system_error(errno));
    }
    return status;
}

void reap_when_ended(pid_t pid, std::function<void()> on_ended) {
    // Nothing joins this thread, so whatever `on_ended` refers to must stay alive until the child
    // has ended and the call has returned.
    std::thread([pid, on_ended = std::move(on_ended)] {
        forget_when_ended(pid);
        if (on_ended) on_ended();
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

void stop_all_groups(std::chrono::milliseconds grace) {
    {
        std::lock_guard lock(g_groups_mutex);
        if (g_groups.empty()) return;
        for (pid_t pid : g_groups) ::kill(-pid, SIGTERM);
    }
    const auto deadline = std::chrono::steady_clock::now() + grace;
    // The lock is let go between looks, 20 ms apart, so that the waiting threads can drop their
    // pids. With a grace of zero the loop is skipped and the kill follows at once.
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(g_groups_mutex);
            if (g_groups.empty()) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::lock_guard lock(g_groups_mutex);
    // Holding the lock keeps these children unreaped, as kill_tree requires: their waiters need it
    // to drop the pid, and reap only afterwards.
    for (pid_t pid : g_groups) kill_tree(pid);
}

util::Result<void, std::string> start_detached(const std::vector<std::string>& argv) {
    // new_group stays false, so this child is not recorded and stop_all_groups does not reach it.
    auto started = spawn(SpawnOptions{.argv = argv});
    if (!started) return util::err(std::move(started).error());
    reap_when_ended(started->pid);
    return {};
}

}  // namespace process
