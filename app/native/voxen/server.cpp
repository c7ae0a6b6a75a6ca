#include "voxen/server.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <mutex>

#include "browser/server_processes.hpp"
#include "process/spawn.hpp"
#include "runner/resource_lookup.hpp"
#include "voxen/address.hpp"
#include "voxen/key.hpp"

namespace voxen {

namespace {

using browser::PortState;

browser::ServerLifecycle g_lifecycle;

// The server this process started, until it has ended (cleared before it is reaped, so the pid
// never names another process while it is set).
std::mutex g_started_mutex;
pid_t g_started = 0;

browser::CommandLineMatch our_servers() {
    auto folder = data_folder();
    if (!folder) return [](const std::vector<std::string>&) { return false; };
    return [executable = executable_path(), port = std::to_string(port_number()),
            folder = *folder](const std::vector<std::string>& argv) {
        return is_voxen_server(argv, executable, port, folder);
    };
}

bool ours_runs() {
    {
        std::lock_guard lock(g_started_mutex);
        if (g_started != 0) return true;
    }
    return !browser::find_processes(our_servers()).empty();
}

void signal_ours(int signal) {
    const auto match = our_servers();
    auto send = [&](pid_t pid) {
        // A stopped process would hold the signal until someone continues it.
        if (browser::signal_if_matching(pid, signal, match) && signal != SIGKILL)
            browser::signal_if_matching(pid, SIGCONT, match);
    };
    {
        std::lock_guard lock(g_started_mutex);
        if (g_started != 0) {
            ::kill(-g_started, signal);
            if (signal != SIGKILL) ::kill(-g_started, SIGCONT);
        }
    }
    for (pid_t pid : browser::find_processes(match)) send(pid);
}

void stop_locked() { browser::stop_in_two_steps(signal_ours, [] { return !ours_runs(); }); }

std::string port_text() {
    return "port " + std::to_string(port_number()) + " is used by another app. Free it, then open the Voxen tab again.";
}

}  // namespace

PortState port_state() { return browser::probe_with_proof(port_number(), "/v1/hello?nonce=", "hmac", stored_key()); }

bool is_voxen_server(const std::vector<std::string>& argv, const std::string& executable, const std::string& port,
                     const std::string& folder) {
    const std::vector<std::string> tail{executable, "--port", port, "--data-dir", folder};
    auto ends_with_tail = [&](std::size_t from) {
        return argv.size() == from + tail.size() && std::equal(tail.begin(), tail.end(), argv.begin() + from);
    };
    return ends_with_tail(0) || ends_with_tail(1);
}

util::Result<void, std::string> spawn_voxen() {
    auto lock = g_lifecycle.hold();
    const unsigned ticket = g_lifecycle.ticket();
    auto folder = data_folder();
    if (!folder) return util::err(folder.error());

    PortState state = browser::port_for_start(port_state, ours_runs, stop_locked);
    if (state == PortState::Ours) return {};
    if (state == PortState::Busy) return util::err(port_text());
    // One of ours that never opened the port would keep a second one from binding it.
    if (ours_runs()) stop_locked();

    const std::string executable = executable_path();
    struct stat info {};
    if (::stat(executable.c_str(), &info) != 0)
        return util::err("the Voxen server is missing from this build: " + executable);
    if (auto made = make_data_folder(*folder); !made) return util::err(made.error());
    auto key = voxen_key();
    if (!key) return util::err(key.error());

    // The key travels only in the environment: a command line is readable by every user.
    auto up = browser::start_and_wait(g_lifecycle, ticket, browser::ServerStart{
        .options = {.argv = {executable, "--port", std::to_string(port_number()), "--data-dir", *folder},
                    .env = {{"OV_VOXEN_KEY", *key}, {"PATH", runner::script_path_env()}},
                    .in = process::Stdio::inherit},
        .on_ended = [] {
            std::lock_guard started(g_started_mutex);
            g_started = 0;
        },
        .on_started = [](pid_t pid) {
            std::lock_guard started(g_started_mutex);
            g_started = pid;
        },
        .start_failure = "could not start the Voxen server: ",
        .tries = 20,
        .pause = std::chrono::milliseconds(100),
        .ready = [] { return port_state() == PortState::Ours; },
    });
    if (!up) return util::err(up.error());
    if (*up) return {};
    return util::err("the Voxen server did not come up");
}

void stop_voxen() {
    g_lifecycle.interrupt_starts();
    auto lock = g_lifecycle.hold();
    stop_locked();
}

util::Result<nlohmann::ordered_json, std::string> voxen_info() {
    auto key = voxen_key();
    if (!key) return util::err(key.error());
    const PortState state = port_state();
    nlohmann::ordered_json info = nlohmann::ordered_json::object();
    info["key"] = state == PortState::Busy ? std::string() : *key;
    info["running"] = state == PortState::Ours;
    info["url"] = base_url();
    return info;
}

}  // namespace voxen
