#include "process/pipeline.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/text.hpp"

namespace process {

namespace {

std::string system_error(int code) { return std::strerror(code); }

util::Result<std::pair<Fd, Fd>, std::string> make_pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return util::err(system_error(errno));
    return std::pair{Fd(fds[0]), Fd(fds[1])};
}

ExitStatus status_of(int raw) {
    ExitStatus status;
    if (WIFEXITED(raw)) {
        status.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        status.signal = WTERMSIG(raw);
    }
    return status;
}

// Kills and reaps the stages started so far.
void abandon(std::vector<Child>& started) {
    for (const Child& child : started) ::kill(child.pid, SIGKILL);
    for (const Child& child : started) (void)wait_status(child.pid);
}

}  // namespace

util::Result<PipelineOutput, std::string> run_pipeline(const std::vector<Stage>& stages, std::string_view input) {
    if (stages.empty()) return util::err(system_error(EINVAL));
    // One pipe takes every stage's error output, so one loop reads them all.
    auto errors = make_pipe();
    if (!errors) return util::err(errors.error());
    auto& [error_read, error_write] = *errors;

    std::vector<Child> started;
    Fd next_input;  // the read end of the pipe from the stage before
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const bool last = i + 1 == stages.size();
        SpawnOptions options;
        options.argv.push_back(stages[i].program);
        options.argv.insert(options.argv.end(), stages[i].args.begin(), stages[i].args.end());
        options.in = i == 0 ? Stdio::pipe : Stdio::fd;
        options.in_fd = next_input.get();
        Fd link_read;
        Fd link_write;
        if (last) {
            options.out = Stdio::pipe;
        } else {
            auto link = make_pipe();
            if (!link) {
                abandon(started);
                return util::err(link.error());
            }
            link_read = std::move(link->first);
            link_write = std::move(link->second);
            options.out = Stdio::fd;
            options.out_fd = link_write.get();
        }
        options.err = Stdio::fd;
        options.err_fd = error_write.get();
        auto child = spawn(options);
        if (!child) {
            abandon(started);
            return util::err(child.error());
        }
        started.push_back(std::move(*child));
        // Only the stages hold the pipes between them now, so each ends when its writer does.
        next_input = std::move(link_read);
    }
    error_write.close();

    // One child as the exchange sees it: the first stage's input, the last one's output and
    // the shared error pipe.
    Child joined;
    joined.pid = started.back().pid;
    joined.in = std::move(started.front().in);
    joined.out = std::move(started.back().out);
    joined.err = std::move(error_read);

    PipelineOutput result;
    auto exchanged = exchange(
        joined, input, [&result](std::string_view bytes) { result.out.append(bytes); },
        [&result](std::string_view bytes) { result.err.append(bytes); });
    result.input_taken = exchanged.input_taken;
    if (exchanged.overflowed) {
        abandon(started);
        return util::err("stopped: its output passed " + util::size_text(kOutputLimit));
    }
    std::string failure = exchanged.failure;
    for (const Child& child : started) {
        auto raw = wait_status(child.pid);
        if (!raw && failure.empty()) failure = raw.error();
        result.statuses.push_back(raw ? status_of(*raw) : ExitStatus{});
    }
    if (!failure.empty()) return util::err(failure);
    return result;
}

}  // namespace process
