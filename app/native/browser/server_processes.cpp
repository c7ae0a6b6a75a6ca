#include "browser/server_processes.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <system_error>

#include "util/file_io.hpp"

namespace browser {

bool is_server_command_line(const std::vector<std::string>& argv, const std::string& script) {
    if (argv.size() != 2 || argv[1] != script) return false;
    return std::filesystem::path(argv[0]).filename().string().starts_with("python");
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

std::vector<pid_t> find_servers(const std::string& script) {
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
        if (is_server_command_line(command_line_of(pid), script)) found.push_back(pid);
    }
    return found;
}

}  // namespace browser
