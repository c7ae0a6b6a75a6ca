/*
 * Starts, feeds and ends overlay processes. A Child moves from spawn_overlay into send_request,
 * which hands it back only after the whole line was written; stop_overlay then kills, reaps and
 * closes its pipes.
 */
#include "screen/overlay.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runner/resource_lookup.hpp"
#include "screen/log.hpp"
#include "screen/request.hpp"
#include "util/file_io.hpp"

namespace screen {

std::optional<process::Child> spawn_overlay() {
    process::SpawnOptions options;
    std::string program = runner::python();
    options.argv = {program, runner::ov_root() + "/scripts/screen_translate.py", "--wait"};
    options.env = {{"PATH", runner::script_path_env()}};
    // stop_overlay signals the negative pid, which needs the child to lead its own group.
    options.new_group = true;
    options.in = process::Stdio::pipe;
    options.out = process::Stdio::inherit;
    options.err = process::Stdio::inherit;
    auto child = process::spawn(options);
    if (!child) {
        log(now_micros(), "overlay spawn failed: " + child.error());
        return std::nullopt;
    }
    log(now_micros(), "process spawned pid=" + std::to_string(child.value().pid));
    return std::move(child).value();
}

std::optional<process::Child> send_request(process::Child child, const std::string& line) {
    // SIGPIPE is ignored by the application, so a reader that has gone answers EPIPE.
    if (child.in.open() && util::write_all(child.in.get(), line)) return child;
    log(now_micros(), "overlay request failed pid=" + std::to_string(child.pid));
    stop_overlay(child);
    return std::nullopt;
}

void stop_overlay(process::Child& child) {
    // A child that was already reaped comes with pid -1: its old number may belong to another
    // process by now, so only the pipes are closed.
    if (child.pid > 0) {
        ::kill(-child.pid, SIGKILL);
        int status = 0;
        // A signal can interrupt the wait; giving up then would leave a zombie.
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    child.in.close();
    child.out.close();
    child.err.close();
}

}  // namespace screen
