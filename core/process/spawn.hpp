#pragma once
// The one way this program starts another: from an argument list, never through a shell.
//
// The child gets only its three standard streams from this process (every other open file
// stays here), an empty signal mask, and default handling of SIGPIPE, SIGINT and SIGTERM even
// where this process ignores them. Any thread may call these, several at once.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace process {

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
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { close(); }

    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void close();

private:
    int fd_ = -1;
};

// What one of the child's standard streams is joined to.
enum class Stdio {
    inherit,  // this process's own stream
    null,     // /dev/null: an empty input, or output that goes nowhere
    pipe,     // a pipe whose other end this process holds (Child::in, out or err)
    fd,       // a descriptor this process already holds (SpawnOptions::in_fd, out_fd or err_fd)
};

struct SpawnOptions {
    // The child's argument list, its program name first; must not be empty.
    std::vector<std::string> argv{};
    // The file to run, when it is not argv[0]. A path holding a "/" is run as it is; a bare
    // name is looked up in this process's PATH.
    std::string program{};
    // Set in the child's copy of this process's environment, each replacing any entry of the
    // same name.
    std::vector<std::pair<std::string, std::string>> env{};
    // The child leads a new process group (group id = its pid), so that signalling the group
    // also reaches whatever it starts.
    bool new_group = false;
    Stdio in = Stdio::null;
    Stdio out = Stdio::inherit;
    Stdio err = Stdio::inherit;
    // With Stdio::fd: the open descriptor that becomes the stream; it stays open here too.
    int in_fd = -1;
    int out_fd = -1;
    int err_fd = -1;
    // The child's working folder; empty: this process's.
    std::filesystem::path working_dir{};
};

struct Child {
    pid_t pid = -1;
    // The child leads a process group of its own (SpawnOptions::new_group).
    bool leads_group = false;
    // This process's ends of the streams asked for as pipes (close-on-exec); closed otherwise.
    Fd in;
    Fd out;
    Fd err;
};

// Starts the child and does not wait for it: the caller must (wait_status, or start_detached
// in its place). Fails with the system's error text ("No such file or directory").
util::Result<Child, std::string> spawn(const SpawnOptions& options);

// Waits for the child to end and answers its status as waitpid reports it. `on_ended`, when
// given, runs once the child has ended and before it is reaped, while its pid still names it.
util::Result<int, std::string> wait_status(pid_t pid, const std::function<void()>& on_ended = {});

// Reaps the child on a detached thread when it ends, so that it never lingers as a zombie.
// `on_ended`, when given, runs on that thread first, while the ended child still holds its pid:
// whatever it clears can never name a process that has reused the pid.
void reap_when_ended(pid_t pid, std::function<void()> on_ended = {});

// Every child started with `new_group` is recorded until it has been waited for (wait_status or
// reap_when_ended), so that whatever is still running can be stopped when this process quits.
// Sends SIGTERM to every recorded group, waits up to `grace` for them to be waited for, then
// kills what is left with everything it started (process_tree.hpp). A recorded pid is dropped
// before its child is reaped, so it never names a process that has reused the pid. Any thread.
void stop_all_groups(std::chrono::milliseconds grace);

// Starts a one-shot child that nobody waits for (standard input empty, output and error
// inherited), reaped when it ends.
util::Result<void, std::string> start_detached(const std::vector<std::string>& argv);

}  // namespace process
