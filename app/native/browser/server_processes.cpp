#include "browser/server_processes.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "util/file_io.hpp"

namespace browser {

bool is_python(const std::string& program) {
    return std::filesystem::path(program).filename().string().starts_with("python");
}

bool is_server_command_line(const std::vector<std::string>& argv, const std::string& script) {
    return argv.size() == 2 && argv[1] == script && is_python(argv[0]);
}

std::vector<std::string> command_line_of(pid_t pid) {
    // A process may end while we look at it; its command line then reads as empty.
    auto read = util::read_file("/proc/" + std::to_string(pid) + "/cmdline");
    if (!read) return {};
    const std::string& raw = *read;
    std::vector<std::string> argv;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        argv.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return argv;
}

namespace {

// The environment a process was started with, NUL-separated, as /proc gives it. Only the owner
// (and root) may read it, and a process that made itself undumpable hides it even from its
// owner: nothing then.
std::optional<std::string> environment_of(pid_t pid) {
    auto read = util::read_file("/proc/" + std::to_string(pid) + "/environ");
    if (!read) return std::nullopt;
    return std::move(read).value();
}

std::optional<std::string> value_in(const std::string& environment, const std::string& name) {
    const std::string prefix = name + "=";
    std::size_t start = 0;
    while (start < environment.size()) {
        std::size_t end = environment.find('\0', start);
        if (end == std::string::npos) end = environment.size();
        if (end - start >= prefix.size() && environment.compare(start, prefix.size(), prefix) == 0)
            return environment.substr(start + prefix.size(), end - start - prefix.size());
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

bool same_session(pid_t pid) {
    auto environment = environment_of(pid);
    // An environment that cannot be read cannot show that the process is ours.
    if (!environment) return false;
    const char* own = std::getenv("HOME");
    auto theirs = value_in(*environment, "HOME");
    if (own == nullptr || !theirs) return own == nullptr && !theirs;
    if (*theirs == own) return true;
    std::error_code ec;
    return !theirs->empty() && *own != '\0' && std::filesystem::equivalent(*theirs, own, ec) && !ec;
}

bool is_ours(pid_t pid, const CommandLineMatch& match) {
    struct stat info {};
    std::string proc = "/proc/" + std::to_string(pid);
    return ::stat(proc.c_str(), &info) == 0 && info.st_uid == ::geteuid() && match(command_line_of(pid)) &&
           same_session(pid);
}

std::vector<pid_t> find_processes(const CommandLineMatch& match) {
    std::vector<pid_t> found;
    std::error_code ec;
    const pid_t self = ::getpid();
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        pid_t pid = 0;
        auto [last, parse] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (parse != std::errc() || last != name.data() + name.size() || pid == self) continue;
        if (is_ours(pid, match)) found.push_back(pid);
    }
    return found;
}

std::vector<pid_t> find_servers(const std::string& script) {
    return find_processes([&script](const std::vector<std::string>& argv) { return is_server_command_line(argv, script); });
}

bool signal_if_matching(pid_t pid, int signal, const CommandLineMatch& match) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return false;
    bool sent = false;
    // While the pidfd is open the pid cannot name another process, so the check below holds
    // for whatever is signalled after it, the group included (its leader is this process).
    if (is_ours(pid, match)) {
        if (::getpgid(pid) == pid) {
            sent = ::kill(-pid, signal) == 0;
        } else {
            sent = ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0) == 0;
        }
    }
    ::close(fd);
    return sent;
}

}  // namespace browser
