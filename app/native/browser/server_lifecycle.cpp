/*
 * Identifies, starts and stops local servers. start_and_wait spawns a process and polls it,
 * sleeping before each poll in ServerLifecycle::pause, which ends early once interrupt_starts
 * moves the stop count away from the caller's ticket. port_for_start and stop_in_two_steps hold
 * only the order of steps and act through the functions they are given.
 */
#include "browser/server_lifecycle.hpp"

#include <signal.h>

#include <thread>

#include "http/client.hpp"
#include "util/hmac.hpp"

namespace browser {

using namespace std::chrono_literals;

PortState probe_with_proof(std::uint16_t port, const std::string& path, const std::string& member,
                           const std::optional<std::string>& key,
                           const std::function<bool(const nlohmann::json& body)>& also) {
    // A fresh nonce for each probe means a proof recorded from an earlier one does not match.
    const std::string nonce = util::random_hex(16);

    http::Request request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + path + nonce;
    request.timeout = 800ms;
    auto outcome = http::send(request);
    if (!outcome) {
        return outcome.error().kind == http::TransportError::Kind::Refused ? PortState::Free : PortState::Busy;
    }
    if (outcome->status < 200 || outcome->status > 299) return PortState::Busy;
    // With exceptions off, malformed JSON yields a discarded value, which fails the object test
    // below.
    auto body = nlohmann::json::parse(outcome->body, nullptr, false);
    if (!body.is_object()) return PortState::Busy;
    if (also && !also(body)) return PortState::Busy;
    auto proof = body.find(member);
    if (!key || proof == body.end() || !proof->is_string()) return PortState::Busy;
    if (!util::same_secret(proof->get_ref<const std::string&>(), util::hmac_sha256_hex(*key, nonce)))
        return PortState::Busy;
    return PortState::Ours;
}

void ServerLifecycle::interrupt_starts() {
    stops_.fetch_add(1);
    {
        // Passing through the mutex closes a gap: a waiter that has just read the old count but is
        // not yet asleep would otherwise miss the notification and sleep its full pause.
        std::lock_guard wake(wake_mutex_);
    }
    wake_.notify_all();
}

bool ServerLifecycle::pause(std::chrono::milliseconds pause, unsigned ticket) {
    std::unique_lock lock(wake_mutex_);
    return !wake_.wait_for(lock, pause, [&] { return stops_.load() != ticket; });
}

void stop_in_two_steps(const std::function<void(int signal)>& send, const std::function<bool()>& gone) {
    for (int signal : {SIGTERM, SIGKILL}) {
        send(signal);
        // Twenty checks with 100 ms sleeps give each signal about two seconds, so both rounds
        // sleep about four seconds at most.
        for (int check = 0; check < 20; ++check) {
            if (gone()) return;
            std::this_thread::sleep_for(100ms);
        }
    }
}

PortState port_for_start(const std::function<PortState()>& probe, const std::function<bool()>& ours_runs,
                         const std::function<void()>& stop) {
    PortState state = probe();
    if (state != PortState::Busy || !ours_runs()) return state;
    stop();
    return probe();
}

util::Result<bool, std::string> start_and_wait(ServerLifecycle& lifecycle, unsigned ticket, ServerStart start) {
    start.options.new_group = true;
    auto started = process::spawn(start.options);
    if (!started) return util::err(start.start_failure + started.error());
    // Runs before the reaper is set up, so on_started comes ahead of on_ended even for a server
    // that ends at once.
    if (start.on_started) start.on_started(started->pid);
    process::reap_when_ended(started->pid, std::move(start.on_ended));
    for (int attempt = 0; attempt < start.tries; ++attempt) {
        if (!lifecycle.pause(start.pause, ticket)) return false;
        if (start.ready()) return true;
    }
    return false;
}

}  // namespace browser
