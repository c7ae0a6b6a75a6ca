#include "compat/server.hpp"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "browser/server_processes.hpp"
#include "compat/key.hpp"
#include "compat/port.hpp"
#include "http/client.hpp"
#include "process/spawn.hpp"
#include "runner/resource_lookup.hpp"
#include "settings/settings.hpp"

namespace compat {

namespace {

using namespace std::chrono_literals;

// Serialises starts and stops within this process.
std::mutex g_lifecycle;
// Raised by every stop_compat; a start waiting for its server gives up when it changes.
std::atomic<unsigned> g_stops{0};
std::mutex g_wake_mutex;
std::condition_variable g_wake;

bool sleep_unless_stopped(std::chrono::milliseconds pause, unsigned stops_seen) {
    std::unique_lock lock(g_wake_mutex);
    return !g_wake.wait_for(lock, pause, [&] { return g_stops.load() != stops_seen; });
}

browser::CommandLineMatch our_servers() {
    return [script = script_path(), programs = server_programs()](const std::vector<std::string>& argv) {
        return is_compat_server(argv, script, programs);
    };
}

bool none_of_ours_runs() { return browser::find_processes(our_servers()).empty(); }

void stop_locked() {
    for (int signal : {SIGTERM, SIGKILL}) {
        kill_compat(signal);
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (none_of_ours_runs() && compat_port() != PortState::Ours) return;
            std::this_thread::sleep_for(100ms);
        }
    }
}

bool answers_with_key(const std::string& key) {
    if (compat_port() != PortState::Ours) return false;
    http::Request request;
    request.url = loopback_base() + "/v2/usage";
    request.authorization = "DeepL-Auth-Key " + key;
    request.timeout = 800ms;
    auto outcome = http::send(request);
    return outcome && outcome->status >= 200 && outcome->status <= 299;
}

}  // namespace

std::string script_path() { return runner::ov_root() + "/scripts/compat_api.py"; }

std::vector<std::string> server_programs() {
    namespace fs = std::filesystem;
    std::vector<fs::path> candidates{fs::path(runner::ov_root()) / "ov-compat"};
    std::stringstream folders(runner::script_path_env());
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && folder.front() == '/') candidates.push_back(fs::path(folder) / "ov-compat");
    }
    candidates.push_back(fs::path(runner::ov_root()).parent_path() / "build/bin/ov-compat");
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& candidate : candidates) {
        std::string text = candidate.lexically_normal().string();
        if (fs::is_regular_file(candidate, ec) && std::find(found.begin(), found.end(), text) == found.end())
            found.push_back(text);
    }
    return found;
}

bool is_compat_server(const std::vector<std::string>& argv, const std::string& script,
                      const std::vector<std::string>& programs) {
    for (const auto& arg : argv) {
        if (arg == "--mcp-stdio" || arg == "--selftest") return false;
    }
    if (argv.size() >= 3 && browser::is_python(argv[0]) && argv[1] == script && argv[2] == "--host") return true;
    if (argv.size() >= 2 && argv[1] == "--host") {
        std::string program = std::filesystem::path(argv[0]).lexically_normal().string();
        return std::find(programs.begin(), programs.end(), program) != programs.end();
    }
    return false;
}

void kill_compat(int signal) {
    auto match = our_servers();
    for (pid_t pid : browser::find_processes(match)) {
        if (browser::signal_if_matching(pid, signal, match) && signal != SIGKILL) {
            // A stopped process would hold the signal until someone continues it.
            browser::signal_if_matching(pid, SIGCONT, match);
        }
    }
}

void stop_compat() {
    g_stops.fetch_add(1);
    {
        std::lock_guard wake(g_wake_mutex);
    }
    g_wake.notify_all();
    std::lock_guard lock(g_lifecycle);
    stop_locked();
}

util::Result<void, std::string> spawn_compat() {
    std::lock_guard lock(g_lifecycle);
    const unsigned stops_seen = g_stops.load();
    const std::string port_text = std::to_string(compat_port_number());
    if (compat_port() == PortState::Busy) {
        // A hung server of ours answers like a stranger; only a listener not ours keeps the port.
        if (none_of_ours_runs())
            return util::err("port " + port_text + " is used by another app. Free it, then switch the API on again.");
        stop_locked();
        if (compat_port() == PortState::Busy)
            return util::err("port " + port_text + " is used by another app. Free it, then switch the API on again.");
    }
    stop_locked();

    settings::Settings current = settings::read_settings();
    auto key = compat_key();
    if (!key) return util::err(key.error());

    std::vector<std::string> argv{runner::python(), script_path(), "--host",
                                  current.compat_lan.value_or(false) ? "0.0.0.0" : "127.0.0.1"};
    if (current.compat_relay.value_or(false)) argv.emplace_back("--relay");
    // The key travels only in the environment: a command line is readable by every user.
    auto started = process::spawn(process::SpawnOptions{
        .argv = std::move(argv),
        .env = {{"OV_COMPAT_KEY", *key}, {"PATH", runner::script_path_env()}},
        .new_group = true,
        .in = process::Stdio::inherit,
    });
    if (!started) return util::err("could not start the compatibility API: " + started.error());
    process::reap_when_ended(started->pid);

    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!sleep_unless_stopped(250ms, stops_seen)) break;
        if (answers_with_key(*key)) return {};
    }
    return util::err("the compatibility API did not come up with the displayed key");
}

}  // namespace compat
