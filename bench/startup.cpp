// Start-up of the real application, as a user feels it: the time from starting the process to
// the page's load event, and the resident memory of the application and of its WebKit helper
// processes once it has been idle for a few seconds. Needs a display and a session bus: run it
// through tools/in-test-session. Every run uses a fresh temporary HOME, so each start is a first
// start (empty web caches), which is the slow case.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.hpp"
#include "browser/translate_server.hpp"
#include "process/spawn.hpp"
#include "util/file_io.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_text(const fs::path& path) {
    auto bytes = util::read_file(path);
    return bytes ? std::move(bytes).value() : std::string();
}

// VmRSS of a process in MiB; 0 when it cannot be read.
double rss_mib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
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

// Every process below `root`, by name.
std::map<pid_t, std::string> descendants(pid_t root) {
    std::map<pid_t, pid_t> parents;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t pid = static_cast<pid_t>(std::stol(name));
        parents[pid] = parent_of(pid);
    }
    std::map<pid_t, std::string> out;
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& [pid, parent] : parents) {
            if ((parent == root || out.contains(parent)) && !out.contains(pid)) {
                std::string comm = read_text("/proc/" + std::to_string(pid) + "/comm");
                if (!comm.empty() && comm.back() == '\n') comm.pop_back();
                out[pid] = comm;
                grew = true;
            }
        }
    }
    return out;
}

double epoch_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void startup_to_page_load(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        state.SkipWithError("needs a display: run through tools/in-test-session");
        return;
    }
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "orvane";
    double app_mib = 0, helpers_mib = 0, web_mib = 0, network_mib = 0;

    for (auto _ : state) {
        char pattern[] = "/tmp/orvane-bench-XXXXXX";
        fs::path dir = ::mkdtemp(pattern);
        // The page reports when its load event started, in the same wall-clock milliseconds.
        std::ofstream(dir / "script.js") << "return performance.timing.loadEventStart;";

        process::SpawnOptions options{
            .argv = {program.string()},
            // Replacing, not appending: a second HOME after the inherited one would go unread.
            .env = {{"HOME", dir.string()},
                    {"XDG_CONFIG_HOME", (dir / ".config").string()},
                    {"XDG_DATA_HOME", (dir / ".local/share").string()},
                    {"XDG_CACHE_HOME", (dir / ".cache").string()},
                    {"OV_TEST_PAGE_SCRIPT", (dir / "script.js").string()},
                    {"OV_TEST_PAGE_RESULT", (dir / "result.jsonl").string()},
                    // The update check at start goes to a closed loopback port, never off the machine.
                    {"OV_UPDATE_FEED", "http://127.0.0.1:" + std::to_string(support::free_loopback_port()) + "/latest.json"}},
            .in = process::Stdio::inherit,
            .err = process::Stdio::null,
        };

        double started = epoch_ms();
        auto spawned = process::spawn(options);
        if (!spawned) {
            state.SkipWithError("cannot start the application");
            fs::remove_all(dir);
            return;
        }

        const pid_t pid = spawned->pid;

        std::string result;
        for (auto deadline = std::chrono::steady_clock::now() + 60s;
             result.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(10ms);
            result = read_text(dir / "result.jsonl");
        }
        auto at = result.find("\"result\":");
        if (at == std::string::npos) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            fs::remove_all(dir);
            state.SkipWithError("the page did not report its load event");
            return;
        }
        double loaded = std::strtod(result.c_str() + at + 9, nullptr);
        state.SetIterationTime((loaded - started) / 1000.0);

        // Idle: the page's start-up calls have settled.
        std::this_thread::sleep_for(3s);
        app_mib = rss_mib(pid);
        helpers_mib = 0;
        web_mib = 0;
        network_mib = 0;
        // Process names are cut to 15 characters: "WebKitWebProces", "WebKitNetworkPr".
        for (const auto& [child, name] : descendants(pid)) {
            double mib = rss_mib(child);
            helpers_mib += mib;
            if (name.starts_with("WebKitWebProces")) web_mib += mib;
            if (name.starts_with("WebKitNetworkPr")) network_mib += mib;
        }

        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        // The application leaves the page-translation server it started running when it ends,
        // as it should; the benchmark ends it, or it would outlive the run.
        browser::stop_translate_servers();
        fs::remove_all(dir);
    }
    state.counters["app_rss_MiB"] = app_mib;
    state.counters["web_process_rss_MiB"] = web_mib;
    state.counters["network_process_rss_MiB"] = network_mib;
    state.counters["all_helpers_rss_MiB"] = helpers_mib;
    state.counters["total_rss_MiB"] = app_mib + helpers_mib;
}

}  // namespace

BENCHMARK(startup_to_page_load)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
