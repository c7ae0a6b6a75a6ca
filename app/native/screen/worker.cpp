/*
 * Passes requests through a queue under a mutex to one detached thread, which alone handles the
 * overlay processes. toggle finds the channel in g_state and sends; work receives, lets go of an
 * overlay that ended by itself, and has serve close the active overlay or feed a new one.
 * stop_worker takes the channel out of g_state, closes it and waits for worker_done. Thread and
 * callers share ownership of the channel, so it outlives a stop_worker that gave up waiting.
 */
#include "screen/worker.hpp"

#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "runner/script_child.hpp"
#include "screen/log.hpp"
#include "screen/overlay.hpp"
#include "screen/request.hpp"

namespace screen {

namespace {

constexpr auto kCheckEvery = std::chrono::milliseconds(50);
constexpr auto kStopWait = std::chrono::seconds(2);

// An unbounded channel; senders never wait.
struct Channel {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Request> queue;
    bool closed = false;
    bool worker_done = false;
    std::condition_variable done;

    void send(Request request) {
        {
            std::lock_guard lock(mutex);
            if (closed) return;
            queue.push_back(std::move(request));
        }
        ready.notify_one();
    }

    // A request; none when `wait_at_most` passed (or, once closed and drained, with `ended` set).
    std::optional<Request> receive(std::optional<std::chrono::milliseconds> wait_at_most, bool& ended) {
        std::unique_lock lock(mutex);
        auto has_news = [&] { return !queue.empty() || closed; };
        if (wait_at_most) {
            ready.wait_for(lock, *wait_at_most, has_news);
        } else {
            ready.wait(lock, has_news);
        }
        // The queue comes before `closed`: requests sent before the close are still handed out,
        // and `ended` turns true only once it is empty. After a mere timeout it is false.
        if (!queue.empty()) {
            Request request = std::move(queue.front());
            queue.pop_front();
            return request;
        }
        ended = closed;
        return std::nullopt;
    }
};

std::mutex g_state_mutex;
std::shared_ptr<Channel> g_state;

// The active overlay has ended by itself: log it and let it go. An error of the check keeps it.
void reap_if_finished(std::optional<process::Child>& active) {
    int status = 0;
    // WNOHANG answers 0 while the overlay still runs and -1 on an error; neither equals the pid.
    pid_t got = ::waitpid(active->pid, &status, WNOHANG);
    if (got != active->pid) return;
    log(now_micros(), "overlay finished status=" + runner::exit_status_text(status));
    // Already reaped: only the pipes are left to close.
    active->pid = -1;
    stop_overlay(*active);
    active.reset();
}

void serve(const Request& request, std::optional<process::Child>& active, std::optional<process::Child>& spare) {
    // With an overlay active the request only closes it and its text goes unused, so two quick
    // toggles open and then close.
    if (active) {
        stop_overlay(*active);
        active.reset();
        log(request.at, std::string(request.source) + " received");
        return;
    }
    std::string line = request_line(request);
    if (spare) {
        process::Child taken = std::move(*spare);
        spare.reset();
        active = send_request(std::move(taken), line);
    }
    // Reached without an active overlay when there was no spare or the spare had died; one fresh
    // start is tried, and if that fails too the request is lost.
    if (!active) {
        if (auto fresh = spawn_overlay()) active = send_request(std::move(*fresh), line);
    }
    // Stamped with the request's time, so it may be earlier than that of the line before it.
    log(request.at, std::string(request.source) + " received");
    if (active) {
        log(now_micros(), "overlay requested pid=" + std::to_string(active->pid) + " request=" +
                              std::to_string(request.at));
    }
    spare = spawn_overlay();
}

void work(const std::shared_ptr<Channel>& channel) {
    std::optional<process::Child> spare = spawn_overlay();
    std::optional<process::Child> active;
    for (;;) {
        bool ended = false;
        // Without an active overlay there is no exit to poll for, so the wait has no limit.
        auto request = channel->receive(active ? std::optional(kCheckEvery) : std::nullopt, ended);
        if (ended) break;
        // Must come before serve: otherwise a request arriving just after the overlay ended would
        // count as a close and show nothing.
        if (active) reap_if_finished(active);
        if (request) serve(*request, active, spare);
    }
    if (active) stop_overlay(*active);
    if (spare) stop_overlay(*spare);
    {
        std::lock_guard lock(channel->mutex);
        channel->worker_done = true;
    }
    channel->done.notify_all();
}

std::shared_ptr<Channel> managed() {
    std::lock_guard lock(g_state_mutex);
    return g_state;
}

}  // namespace

void ScreenTranslate::start() {
    auto channel = std::make_shared<Channel>();
    try {
        std::thread([channel] { work(channel); }).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
    std::lock_guard lock(g_state_mutex);
    g_state = std::move(channel);
}

void toggle(const char* source, std::optional<std::string> text) {
    Request request{source, std::move(text), now_micros()};
    if (auto channel = managed()) channel->send(std::move(request));
}

void stop_worker() {
    std::shared_ptr<Channel> channel;
    {
        std::lock_guard lock(g_state_mutex);
        // The move leaves g_state empty: later toggles are dropped and a second stop returns at
        // once.
        channel = std::move(g_state);
    }
    if (!channel) return;
    std::unique_lock lock(channel->mutex);
    channel->closed = true;
    channel->ready.notify_all();
    channel->done.wait_for(lock, kStopWait, [&] { return channel->worker_done; });
}

}  // namespace screen
