// Start-up and memory of the real application beside a bare WebKitGTK view of the same page
// (bench_bare_view, built from the application's own web view settings), measured in turns in
// one run so that both meet the same load on the machine:
//   - the time from starting the process to the page's load event;
//   - once it has been idle for a few seconds, the proportional set size (Pss of
//     /proc/PID/smaps_rollup: each shared page counted once, split among its users) of every
//     process: the program itself, WebKit's web and network processes, the page-translation
//     server and any other helper started.
// Each figure is the median of the runs; each ratio is the median of the runs' ratios.
//
//   bench_startup [RUNS]        (5 runs of each by default)
//
// Needs a display and a session bus: run it through tools/in-test-session. Every run uses a
// fresh temporary HOME, so each start is a first start (empty web caches), the slow case.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "process/spawn.hpp"
#include "support/loopback.hpp"
#include "util/file_io.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a started program is left alone before its memory is read: the page's start-up
// calls and the helpers they start have settled by then.
constexpr auto kSettle = 5s;

std::string read_text(const fs::path& path) {
    auto bytes = util::read_file(path);
    return bytes ? std::move(bytes).value() : std::string();
}

// A field of a process's smaps_rollup ("Pss:") in MiB; 0 when it cannot be read (it has ended).
double rollup_mib(pid_t pid, const std::string& field) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + field.size(), nullptr) / 1024.0;
    }
    return 0;
}

pid_t parent_of(pid_t pid) {
    std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    // After the command name in parentheses: " S PPID ...".
    return static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
}

// Every process below `root`.
std::set<pid_t> descendants(pid_t root) {
    std::map<pid_t, pid_t> parents;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t pid = static_cast<pid_t>(std::stol(name));
        parents[pid] = parent_of(pid);
    }
    std::set<pid_t> out;
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : parents) {
            if ((parent == root || out.contains(parent)) && !out.contains(pid)) {
                out.insert(pid);
                grew = true;
            }
        }
    }
    return out;
}

// Which part of the whole a process is, from its name and command line.
std::string part_of(pid_t pid, std::string& other_name) {
    std::string comm = read_text("/proc/" + std::to_string(pid) + "/comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    // Process names are cut to 15 characters.
    if (comm.starts_with("WebKitWebProces")) return "web process";
    if (comm.starts_with("WebKitNetworkPr")) return "network process";
    std::string cmdline = read_text("/proc/" + std::to_string(pid) + "/cmdline");
    if (cmdline.find("translate_server") != std::string::npos) return "page-translation server";
    other_name = comm;
    return "other helpers";
}

double epoch_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct Sample {
    double load_ms = 0;
    std::map<std::string, double> pss;  // MiB by part, "total" and "total anonymous" among them
};

struct Program {
    const char* label;
    std::vector<std::string> argv;                               // RESULT is appended for the bare view
    bool result_as_argument;                                     // else OV_TEST_PAGE_SCRIPT reports it
};

void end_process(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(50ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Ends what the program left behind (nothing, when it quits as it should), so that no run
// shares its pages with the next.
void end_leftovers(const std::set<pid_t>& pids) {
    for (int i = 0; i < 60; ++i) {
        bool any = false;
        for (pid_t pid : pids) any = any || ::kill(pid, 0) == 0;
        if (!any) return;
        std::this_thread::sleep_for(50ms);
    }
    for (pid_t pid : pids) {
        if (::kill(pid, 0) == 0) {
            std::fprintf(stderr, "bench_startup: process %d outlived its program; ended\n", pid);
            ::kill(pid, SIGKILL);
        }
    }
}

std::optional<Sample> measure(const Program& program, std::set<std::string>& others, std::string& error) {
    char pattern[] = "/tmp/orvane-bench-XXXXXX";
    fs::path dir = ::mkdtemp(pattern);
    const fs::path result_file = dir / "result";
    process::SpawnOptions options{
        .argv = program.argv,
        // Replacing, not appending: a second HOME after the inherited one would go unread.
        .env = {{"HOME", dir.string()},
                {"XDG_CONFIG_HOME", (dir / ".config").string()},
                {"XDG_DATA_HOME", (dir / ".local/share").string()},
                {"XDG_CACHE_HOME", (dir / ".cache").string()},
                // The update check at start goes to a closed loopback port, never off the machine.
                {"OV_UPDATE_FEED", "http://127.0.0.1:" + std::to_string(support::free_loopback_port()) + "/latest.json"}},
        .in = process::Stdio::null,
        .err = process::Stdio::null,
    };
    if (program.result_as_argument) {
        options.argv.push_back(result_file.string());
    } else {
        // The page reports when its load event started, in the same wall-clock milliseconds.
        std::ofstream(dir / "script.js") << "return performance.timing.loadEventStart;";
        options.env.emplace_back("OV_TEST_PAGE_SCRIPT", (dir / "script.js").string());
        options.env.emplace_back("OV_TEST_PAGE_RESULT", result_file.string());
    }

    const double started = epoch_ms();
    auto spawned = process::spawn(options);
    if (!spawned) {
        error = std::string("cannot start ") + program.label;
        fs::remove_all(dir);
        return std::nullopt;
    }
    const pid_t pid = spawned->pid;

    std::string result;
    for (auto deadline = std::chrono::steady_clock::now() + 60s;
         result.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(10ms);
        result = read_text(result_file);
    }
    auto at = result.find("\"result\":");
    const char* number = at == std::string::npos ? result.c_str() : result.c_str() + at + 9;
    char* end = nullptr;
    const double loaded = std::strtod(number, &end);
    std::optional<Sample> sample;
    if (end == number || loaded <= 0) {
        error = std::string(program.label) + ": the page did not report its load event";
    } else {
        sample.emplace();
        sample->load_ms = loaded - started;
        std::this_thread::sleep_for(kSettle);
        sample->pss["main process"] = rollup_mib(pid, "Pss:");
        double anon = rollup_mib(pid, "Pss_Anon:");
        for (pid_t child : descendants(pid)) {
            std::string other;
            sample->pss[part_of(child, other)] += rollup_mib(child, "Pss:");
            anon += rollup_mib(child, "Pss_Anon:");
            if (!other.empty()) others.insert(other);
        }
        double total = 0;
        for (const auto& [part, mib] : sample->pss) total += mib;
        sample->pss["total"] = total;
        sample->pss["total anonymous"] = anon;
    }

    const std::set<pid_t> helpers = descendants(pid);
    end_process(pid);
    end_leftovers(helpers);
    fs::remove_all(dir);
    return sample;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A part's figure in MiB, or the start to load event in ms for "".
double figure(const Sample& sample, const std::string& part) {
    if (part.empty()) return sample.load_ms;
    return sample.pss.contains(part) ? sample.pss.at(part) : 0;
}

double median_of(const std::vector<Sample>& samples, const std::string& part) {
    std::vector<double> values;
    for (const auto& s : samples) values.push_back(figure(s, part));
    return median(values);
}

// The median of the ratios of each run's pair, measured seconds apart: steadier than the ratio
// of the medians while other programs come and go, as the shared libraries' part of Pss moves
// with whoever else maps them.
double median_ratio(const std::vector<Sample>& first, const std::vector<Sample>& second, const std::string& part) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < first.size() && i < second.size(); ++i) {
        if (figure(second[i], part) > 0) ratios.push_back(figure(first[i], part) / figure(second[i], part));
    }
    return median(ratios);
}

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fputs("bench_startup: needs a display: run it through tools/in-test-session\n", stderr);
        return 1;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    const Program programs[] = {
        {"application", {(bin / "orvane").string()}, false},
        {"bare view", {(bin / "bench_bare_view").string(), ORVANE_PAGE_SOURCE}, true},
    };

    std::vector<Sample> samples[2];
    std::set<std::string> others[2];
    for (int run = 0; run < runs; ++run) {
        // Taking turns, first one and then the other first, so that neither always follows the other.
        for (int k = 0; k < 2; ++k) {
            const int i = (run + k) % 2;
            std::string error;
            auto sample = measure(programs[i], others[i], error);
            if (!sample) {
                std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
                return 1;
            }
            std::printf("run %d %-11s load %6.0f ms  Pss %6.1f MiB\n", run + 1, programs[i].label, sample->load_ms,
                        sample->pss["total"]);
            std::fflush(stdout);
            samples[i].push_back(std::move(*sample));
        }
    }

    std::printf("\nmedian of %d runs          application   bare view\n", runs);
    std::printf("start to load event (ms)  %11.0f %11.0f\n", median_of(samples[0], ""), median_of(samples[1], ""));
    for (const char* part : {"main process", "web process", "network process", "page-translation server",
                             "other helpers", "total", "total anonymous"}) {
        std::printf("Pss %-23s %9.1f %11.1f  MiB\n", part, median_of(samples[0], part), median_of(samples[1], part));
    }
    for (int i = 0; i < 2; ++i) {
        for (const auto& name : others[i]) std::printf("(other helper of the %s: %s)\n", programs[i].label, name.c_str());
    }
    std::printf("ratio application / bare view (median of each run's pair): Pss %.2f (goal at most 1.2), "
                "anonymous part of Pss %.2f, start to load event %.2f\n",
                median_ratio(samples[0], samples[1], "total"), median_ratio(samples[0], samples[1], "total anonymous"),
                median_ratio(samples[0], samples[1], ""));
    return 0;
}
