#include "browser/translate_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
#include "runner/resource_lookup.hpp"

extern char** environ;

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

std::vector<std::string> server_environment() {
    std::string path = runner::script_path_env();
    if (auto folder = own_folder(); !folder.empty()) path = folder + ":" + path;
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        if (!text.starts_with("PATH=")) env.emplace_back(text);
    }
    env.push_back("PATH=" + path);
    return env;
}

void reap_when_ended(pid_t pid) {
    std::thread([pid] {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        {
            std::lock_guard lock(g_pid_mutex);
            if (g_started == pid) g_started = 0;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

bool our_server_alive() {
    std::lock_guard lock(g_pid_mutex);
    return g_started != 0;
}

// Sends SIGTERM to `pid` only if it still runs `script`: the process is pinned by a pidfd
// before its command line is checked again, so a pid reused in between is never signalled.
void terminate_server(pid_t pid, const std::string& script) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return;
    if (is_server_command_line(command_line_of(pid), script)) {
        ::syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0);
    }
    ::close(fd);
}

void spawn_locked() {
    std::string program = runner::python();
    std::string script = server_script();
    std::vector<std::string> store{program, script};
    std::vector<char*> argv;
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_store = server_environment();
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Standard streams are inherited; nothing else of this process leaks into the server.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A group of its own: an interrupt aimed at the application's terminal does not end it.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = 0;
    // posix_spawnp: a bare "python3" fallback is looked up in PATH.
    int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return;
    {
        std::lock_guard lock(g_pid_mutex);
        g_started = pid;
    }
    reap_when_ended(pid);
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
