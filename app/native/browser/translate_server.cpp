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

#include <sodium.h>

#include "browser/addresses.hpp"
#include "browser/loopback_port.hpp"
#include "browser/server_processes.hpp"
#include "process/spawn.hpp"
#include "http/client.hpp"
#include "runner/resource_lookup.hpp"
#include "util/json_guard.hpp"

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

// The secret the running server of ours was given at start (hex of 32 random bytes). Guarded
// by g_control.
std::string g_secret;

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    hex.pop_back();
    return hex;
}

// Whether the server on the port knows `secret`: it must answer a fresh nonce with
// HMAC-SHA256(secret, nonce), so the secret itself never leaves this process.
bool server_proves(const std::string& secret) {
    if (secret.size() != crypto_auth_hmacsha256_KEYBYTES * 2) return false;
    unsigned char key[crypto_auth_hmacsha256_KEYBYTES];
    if (sodium_hex2bin(key, sizeof key, secret.data(), secret.size(), nullptr, nullptr, nullptr) != 0) return false;
    const std::string nonce = random_hex(16);
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(nonce.data()), nonce.size(), key);
    std::string expected(sizeof mac * 2 + 1, '\0');
    sodium_bin2hex(expected.data(), expected.size(), mac, sizeof mac);
    expected.pop_back();

    http::Request request;
    request.url = "http://" + std::string(kServerHost) + ":" + std::to_string(server_port()) + "/health?nonce=" + nonce;
    request.timeout = 3s;
    request.max_body = 4096;
    auto answer = http::send(request);
    if (!answer || answer->status != 200) return false;
    auto reply = util::parse_untrusted_json(answer->body);
    if (!reply || !reply->is_object()) return false;
    auto proof = reply->find("proof");
    if (proof == reply->end() || !proof->is_string()) return false;
    const std::string& given = proof->get_ref<const std::string&>();
    return given.size() == expected.size() && sodium_memcmp(given.data(), expected.data(), given.size()) == 0;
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
    if (sodium_init() < 0) return;
    std::string secret = random_hex(crypto_auth_hmacsha256_KEYBYTES);
    auto env = runner::helper_env();
    env.emplace_back("OV_TRANSLATE_SERVER_SECRET", secret);
    auto started = process::spawn(process::SpawnOptions{
        .argv = {runner::python(), server_script()},
        .env = std::move(env),
        .new_group = true,
        .in = process::Stdio::inherit,
    });
    if (!started) return;
    pid_t pid = started->pid;
    g_secret = std::move(secret);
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

void stop_started_translate_server() {
    std::lock_guard lock(g_control);
    {
        std::lock_guard pid_lock(g_pid_mutex);
        if (g_started == 0) return;
        ::kill(g_started, SIGTERM);
    }
    for (int attempt = 0; attempt < 20 && our_server_alive(); ++attempt) std::this_thread::sleep_for(100ms);
}

void restart_translate_server() {
    std::lock_guard lock(g_control);
    stop_locked();
    spawn_locked();
}

util::Result<void, std::string> ensure_own_translate_server() {
    std::string secret;
    {
        std::lock_guard lock(g_control);
        if (!our_server_alive() || g_secret.empty()) {
            stop_locked();
            spawn_locked();
        }
        secret = g_secret;
    }
    if (!wait_for_translate_server()) return util::err(std::string("the page-translation server did not start"));
    if (!server_proves(secret)) {
        return util::err("another program answers on " + std::string(kServerHost) + ":" + std::to_string(server_port()) +
                         "; the page was not sent to it");
    }
    return {};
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
