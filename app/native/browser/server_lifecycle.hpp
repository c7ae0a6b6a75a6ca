#pragma once
// What the long-lived loopback servers of this application (the compatibility API, Voxen) share:
// telling our server from anything else on its port by a keyed proof, taking starts and stops
// one at a time, starting a server and waiting until it proves itself, and stopping in two steps.
// Everything here blocks the calling thread; any thread may call it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "process/spawn.hpp"
#include "util/result.hpp"

namespace browser {

enum class PortState { Free, Ours, Busy };

// GET http://127.0.0.1:{port}{path}{nonce} with a fresh random nonce, bounded by 800 ms. A
// refused connection: Free. Ours only for a 2xx JSON object whose string member `member` is
// the HMAC-SHA256 of the nonce under `key` (compared in constant time) and that `also` accepts;
// anything else, no key included, is Busy. The key itself is never sent.
PortState probe_with_proof(std::uint16_t port, const std::string& path, const std::string& member,
                           const std::optional<std::string>& key,
                           const std::function<bool(const nlohmann::json& body)>& also = {});

// Serialises the starts and stops of one kind of server within this process. A stop announced
// with interrupt_starts() ends the wait of a start that is still waiting for its server, so
// that quitting is never held up by it.
class ServerLifecycle {
public:
    std::unique_lock<std::mutex> hold() { return std::unique_lock(lifecycle_); }

    // Called by a stop before it takes hold().
    void interrupt_starts();

    // Taken by a start while it holds the lifecycle; see pause().
    unsigned ticket() const { return stops_.load(); }

    // Sleeps `pause`; false (at once) when a stop was announced since `ticket` was taken.
    bool pause(std::chrono::milliseconds pause, unsigned ticket);

private:
    std::mutex lifecycle_;
    std::atomic<unsigned> stops_{0};
    std::mutex wake_mutex_;
    std::condition_variable wake_;
};

// `send(SIGTERM)`, then up to 20 checks 100 ms apart until `gone()`; then `send(SIGKILL)` and the
// same again. Returns as soon as `gone()` holds, or after the second round.
void stop_in_two_steps(const std::function<void(int signal)>& send, const std::function<bool()>& gone);

// The port's state for a start: a Busy port while a server of ours runs is taken for ours hung
// (it answers like a stranger), which `stop` ends before the port is probed again. Busy after
// that means a program not ours holds the port.
PortState port_for_start(const std::function<PortState()>& probe, const std::function<bool()>& ours_runs,
                         const std::function<void()>& stop);

struct ServerStart {
    // Started in a new process group and reaped when it ends; `on_ended` runs first then.
    process::SpawnOptions options{};
    std::function<void()> on_ended{};
    // Called with the new pid while the caller still holds its lifecycle.
    std::function<void(pid_t)> on_started{};
    // Before the start fails with it, the system's text is put after this ("could not start …: ").
    std::string start_failure{};
    // `tries` checks of `ready`, each after a pause of `pause`.
    int tries = 20;
    std::chrono::milliseconds pause{100};
    std::function<bool()> ready{};
};

// Starts the server and waits for it. True once `ready` held, false when it never did within
// the tries or a stop interrupted the wait (the server is left running); the start failure text
// when the process could not be started.
util::Result<bool, std::string> start_and_wait(ServerLifecycle& lifecycle, unsigned ticket, ServerStart start);

}  // namespace browser
