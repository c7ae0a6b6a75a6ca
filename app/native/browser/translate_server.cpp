#include "browser/translate_server.hpp"

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "browser/addresses.hpp"
#include "browser/loopback_port.hpp"
#include "browser/server_processes.hpp"
#include "process/spawn.hpp"
#include "runner/resource_lookup.hpp"

namespace browser {

namespace {

using namespace std::chrono_literals;

// Serialises start, stop and restart within this process, so that two commands arriving at
// once cannot both decide that no server runs.
std::mutex g_control;

// The server this process started, until it has ended. Guarded by g_pid_mutex; the reaper
// clears it before it reaps the child, so a recorded pid never names a reused process.
std::mutex g_pid_mutex;
pid_t g_started = 0;

// The folder of the running executable, where `ov` is built and installed beside it.
std::string own_folder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

// The helpers' PATH with the application's own folder first, where `ov` lies.
std::string server_path() {
    std::string path = runner::script_path_env();
    if (auto folder = own_folder(); !folder.empty()) path = folder + ":" + path;
    return path;
}

bool our_server_alive() {
    std::lock_guard lock(g_pid_mutex);
    return g_started != 0;
}

// Sends SIGTERM to `pid` only if it still runs `script` (re-checked under a pidfd).
void terminate_server(pid_t pid, const std::string& script) {
    signal_if_matching(pid, SIGTERM, [&script](const std::vector<std::string>& argv) {
        return is_server_command_line(argv, script);
    });
}

void spawn_locked() {
    // Standard streams are inherited; nothing else of this process leaks into the server. A
    // group of its own: an interrupt aimed at the application's terminal does not end it. A
    // bare "python3" fallback is looked up in PATH.
    auto started = process::spawn(process::SpawnOptions{
        .argv = {runner::python(), server_script()},
        .env = {{"PATH", server_path()}},
        .new_group = true,
        .in = process::Stdio::inherit,
    });
    if (!started) return;
    pid_t pid = started->pid;
    {
        std::lock_guard lock(g_pid_mutex);
        g_started = pid;
    }
    process::reap_when_ended(pid, [pid] {
        std::lock_guard lock(g_pid_mutex);
        if (g_started == pid) g_started = 0;
    });
}

void stop_locked() {
    const std::string script = server_script();
    {
        std::lock_guard lock(g_pid_mutex);
        if (g_started != 0) ::kill(g_started, SIGTERM);
    }
    for (pid_t pid : find_servers(script)) terminate_server(pid, script);
    const std::uint16_t port = server_port();
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!our_server_alive() && find_servers(script).empty() && port_free(port)) return;
        std::this_thread::sleep_for(100ms);
    }
}

}  // namespace

void spawn_translate_server() {
    std::lock_guard lock(g_control);
    spawn_locked();
}

void start_translate_server() {
    std::lock_guard lock(g_control);
    if (our_server_alive() || !find_servers(server_script()).empty()) return;
    spawn_locked();
}

void stop_translate_servers() {
    std::lock_guard lock(g_control);
    stop_locked();
}

void restart_translate_server() {
    std::lock_guard lock(g_control);
    stop_locked();
    spawn_locked();
}

bool wait_for_translate_server() {
    const std::uint16_t port = server_port();
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (port_accepts(port, 120ms)) return true;
        std::this_thread::sleep_for(120ms);
    }
    return false;
}

}  // namespace browser
