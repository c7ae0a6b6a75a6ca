#include "browser/server_processes.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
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

std::vector<pid_t> find_processes(const CommandLineMatch& match) {
    std::vector<pid_t> found;
    std::error_code ec;
    const pid_t self = ::getpid();
    const uid_t user = ::geteuid();
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        pid_t pid = 0;
        auto [last, parse] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (parse != std::errc() || last != name.data() + name.size() || pid == self) continue;
        struct stat info {};
        if (::stat(it->path().c_str(), &info) != 0 || info.st_uid != user) continue;
        if (match(command_line_of(pid))) found.push_back(pid);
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
    struct stat info {};
    std::string proc = "/proc/" + std::to_string(pid);
    if (::stat(proc.c_str(), &info) == 0 && info.st_uid == ::geteuid() && match(command_line_of(pid))) {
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
