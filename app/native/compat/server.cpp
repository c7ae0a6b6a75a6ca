/*
 * Finds, starts and stops the compatibility API server. Processes are recognised by command line
 * through our_servers, which serves the search, the signals and the pid check alike. spawn_compat
 * and stop_compat both hold g_lifecycle while they work, so they do not overlap. A start first
 * clears away servers of ours, then launches one with the current settings and polls it until it
 * accepts the key.
 */
#include "compat/server.hpp"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>

#include "browser/server_lifecycle.hpp"
#include "browser/server_processes.hpp"
#include "compat/key.hpp"
#include "compat/port.hpp"
#include "compat/relay_file.hpp"
#include "http/client.hpp"
#include "process/spawn.hpp"
#include "runner/resource_lookup.hpp"
#include "settings/settings.hpp"

namespace compat {

namespace {

using namespace std::chrono_literals;

browser::ServerLifecycle g_lifecycle;

// Script path and programs are looked up once and captured, so a scan over many processes does not
// repeat the file checks.
browser::CommandLineMatch our_servers() {
    return [script = script_path(), programs = server_programs()](const std::vector<std::string>& argv) {
        return is_compat_server(argv, script, programs);
    };
}

bool none_of_ours_runs() { return browser::find_processes(our_servers()).empty(); }

// Call with g_lifecycle held. The wait ends when no process of ours is left and the port no longer
// answers as ours; the relay file is settled only when no server remains that could still write
// it.
void stop_locked() {
    browser::stop_in_two_steps(kill_compat, [] { return none_of_ours_runs() && compat_port() != PortState::Ours; });
    if (none_of_ours_runs()) settle_relay_file();
}

bool answers_with_key(const std::string& key) {
    // The listener must prove it knows the stored key before the request below sends a key to it.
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
    const fs::path root = fs::path(runner::ov_root()).lexically_normal();
    std::vector<fs::path> candidates;
    // An installed copy keeps its programs in Contents/MacOS beside the Resources folder.
    const fs::path resources = root.has_filename() ? root : root.parent_path();
    // A root with a trailing slash has an empty file name, hence the parent step above:
    // "/a/Contents/Resources/" is tested as "/a/Contents/Resources".
    if (resources.filename() == "Resources" && resources.parent_path().filename() == "Contents")
        candidates.push_back(resources.parent_path() / "MacOS/ov-compat");
    candidates.push_back(root / "ov-compat");
    std::stringstream folders(runner::script_path_env());
    for (std::string folder; std::getline(folders, folder, ':');) {
        // Empty and relative entries are skipped, as they would depend on the working directory.
        if (!folder.empty() && folder.front() == '/') candidates.push_back(fs::path(folder) / "ov-compat");
    }
    candidates.push_back(fs::path(runner::ov_root()).parent_path() / "build/bin/ov-compat");
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& candidate : candidates) {
        std::string text = candidate.lexically_normal().string();
        // The first of equal paths stays, which keeps the lookup order. With `ec`, a path that
        // cannot be examined counts as absent instead of throwing.
        if (fs::is_regular_file(candidate, ec) && std::find(found.begin(), found.end(), text) == found.end())
            found.push_back(text);
    }
    return found;
}

bool is_compat_server(const std::vector<std::string>& argv, const std::string& script,
                      const std::vector<std::string>& programs) {
    // Looks through the whole command line, since either switch may come after a matching "--host"
    // start.
    for (const auto& arg : argv) {
        if (arg == "--mcp-stdio" || arg == "--selftest") return false;
    }
    if (argv.size() >= 3 && browser::is_python(argv[0]) && argv[1] == script && argv[2] == "--host") return true;
    if (argv.size() >= 2 && argv[1] == "--host") {
        // Brought to the form server_programs() returns, so "/a/../b/ov-compat" matches
        // "/b/ov-compat".
        std::string program = std::filesystem::path(argv[0]).lexically_normal().string();
        return std::find(programs.begin(), programs.end(), program) != programs.end();
    }
    return false;
}

bool is_our_server(pid_t pid) { return pid > 0 && browser::is_ours(pid, our_servers()); }

void kill_compat(int signal) {
    auto match = our_servers();
    for (pid_t pid : browser::find_processes(match)) {
        // The match goes along because the process may have ended, and its pid been reused, since
        // the search.
        if (browser::signal_if_matching(pid, signal, match) && signal != SIGKILL) {
            // A stopped process would hold the signal until someone continues it.
            browser::signal_if_matching(pid, SIGCONT, match);
        }
    }
}

void stop_compat() {
    // Must come before hold(): a start keeps the lock while it waits for its server, and this stop
    // would have to sit that out.
    g_lifecycle.interrupt_starts();
    auto lock = g_lifecycle.hold();
    stop_locked();
}

util::Result<void, std::string> spawn_compat() {
    auto lock = g_lifecycle.hold();
    const unsigned ticket = g_lifecycle.ticket();
    const std::string port_text = std::to_string(compat_port_number());
    if (browser::port_for_start(compat_port, [] { return !none_of_ours_runs(); }, stop_locked) == PortState::Busy)
        return util::err("port " + port_text + " is used by another app. Free it, then switch the API on again.");
    // Ends a server still running with earlier settings, so the new one can take the port.
    stop_locked();

    settings::Settings current = settings::read_settings();
    auto key = compat_key();
    if (!key) return util::err(key.error());

    std::vector<std::string> argv{runner::python(), script_path(), "--host",
                                  current.compat_lan.value_or(false) ? "0.0.0.0" : "127.0.0.1"};
    if (current.compat_relay.value_or(false)) argv.emplace_back("--relay");
    // The key travels only in the environment: a command line is readable by every user.
    auto up = browser::start_and_wait(g_lifecycle, ticket, browser::ServerStart{
        .options = {.argv = std::move(argv),
                    .env = {{"OV_COMPAT_KEY", *key}, {"PATH", runner::script_path_env()}},
                    .in = process::Stdio::inherit},
        .start_failure = "could not start the compatibility API: ",
        .tries = 20,
        .pause = 250ms,
        .ready = [&key] { return answers_with_key(*key); },
    });
    if (!up) return util::err(up.error());
    // False means the start gave no error but the server was not found ready; the pauses alone
    // allow 20 × 250 ms = 5 s.
    if (*up) return {};
    return util::err("the compatibility API did not come up with the displayed key");
}

}  // namespace compat
