#include "process/process_tree.hpp"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "util/file_io.hpp"

namespace process {

namespace {

// How long the search waits in all for the processes it found to stop.
constexpr std::chrono::milliseconds kStopPatience{500};
// A tree that keeps growing while it is searched (it cannot once every member has stopped, but
// one that will not stop may) is killed as far as it was found after this many searches.
constexpr int kMostSearches = 256;

struct Linked {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
    char state = '?';
};

// A process that ends while it is read gives no text.
std::string read_proc_file(const std::string& path) {
    auto text = util::read_file(path);
    return text ? std::move(text).value() : std::string();
}

std::optional<pid_t> number(std::string_view text) {
    pid_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "pid (name) state parent group session …": the name may hold anything, blanks and ")"
// included, so the fields are counted from its last ")".
std::optional<Linked> parse_stat(pid_t pid, std::string_view stat) {
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    std::array<std::string_view, 4> fields{};
    for (auto& field : fields) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(start);
        const auto end = rest.find(' ');
        field = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    auto parent = number(fields[1]);
    auto group = number(fields[2]);
    auto session = number(fields[3]);
    if (!parent || !group || !session || fields[0].empty()) return std::nullopt;
    return Linked{pid, *parent, *group, *session, fields[0].front()};
}

// Every process /proc shows now; one that ends while it is read is left out.
std::vector<Linked> all_processes() {
    std::vector<Linked> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* entry = ::readdir(proc)) {
        auto pid = number(entry->d_name);
        if (!pid) continue;
        if (auto linked = parse_stat(*pid, read_proc_file("/proc/" + std::string(entry->d_name) + "/stat"))) {
            found.push_back(*linked);
        }
    }
    ::closedir(proc);
    return found;
}

// A stop takes effect in each thread only when that thread next runs, and a thread that is
// forking finishes first; so a process counts as stopped once each of its threads has, or once
// it has ended.
bool halted(pid_t pid) {
    const std::string tasks_path = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = ::opendir(tasks_path.c_str());
    if (tasks == nullptr) return true;
    bool all = true;
    while (const dirent* entry = ::readdir(tasks)) {
        auto tid = number(entry->d_name);
        if (!tid) continue;
        auto task = parse_stat(*tid, read_proc_file(tasks_path + "/" + entry->d_name + "/stat"));
        if (task && task->state != 'T' && task->state != 't' && task->state != 'Z' && task->state != 'X') {
            all = false;
            break;
        }
    }
    ::closedir(tasks);
    return all;
}

void wait_until_halted(std::vector<pid_t> pids, std::chrono::steady_clock::time_point give_up) {
    while (true) {
        std::erase_if(pids, halted);
        if (pids.empty() || std::chrono::steady_clock::now() >= give_up) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

void kill_tree(pid_t leader) {
    if (leader <= 1) return;
    const pid_t self = ::getpid();
    const auto give_up = std::chrono::steady_clock::now() + kStopPatience;
    std::unordered_set<pid_t> members{leader};
    std::vector<pid_t> found{leader};
    ::kill(leader, SIGSTOP);
    for (int search = 0; search < kMostSearches && !found.empty(); ++search) {
        wait_until_halted(found, give_up);
        found.clear();
        for (const Linked& process : all_processes()) {
            if (process.pid == self || members.contains(process.pid)) continue;
            if (members.contains(process.parent) || members.contains(process.group) ||
                members.contains(process.session)) {
                members.insert(process.pid);
                found.push_back(process.pid);
                ::kill(process.pid, SIGSTOP);
            }
        }
    }
    for (pid_t pid : members) ::kill(pid, SIGKILL);
}

}  // namespace process
