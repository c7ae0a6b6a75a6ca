#pragma once
// The threads of the application's background services (the update timer, the starts of the
// helper servers, the account renewal…). Unlike detached threads each one is kept, so that the
// exit steps can tell them to stop and wait for them: none may still be inside a library (curl,
// OpenSSL) when the process's exit handlers tear that library down.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace runtime {

class ServiceThreads {
public:
    ServiceThreads() = default;
    // Stops and waits, as stop() without a bound on the wait.
    ~ServiceThreads();
    ServiceThreads(const ServiceThreads&) = delete;
    ServiceThreads& operator=(const ServiceThreads&) = delete;

    // Starts `body` on a new thread with the default stack, kept until stop(). Once stop() has
    // been called nothing more is started. A thread that cannot be created is fatal, as for
    // spawn_detached. Any thread.
    void spawn(std::function<void()> body);

    // Sleeps `pause` for a service that waits between rounds of its work; false (at once, or as
    // soon as stop() is called) when the service must end instead. Any thread.
    bool pause(std::chrono::milliseconds pause);

    // Tells every service to stop and waits, at most `patience`, until each thread has ended.
    // A service in the middle of its work finishes that work first; the exit steps that run
    // before this one end the waits they can (a server start waiting for its port). A thread
    // still running after `patience` (a keyring lookup waiting on its service, say) is left to
    // itself: the answer is then false, and the process must end without its exit handlers
    // (all_ended()). Never from a service thread itself.
    bool stop(std::chrono::milliseconds patience = std::chrono::milliseconds::max());

    // False once stop() has left a thread running.
    bool all_ended();

private:
    struct Service {
        std::thread thread;
        bool ended = false;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
    bool abandoned_ = false;
    std::list<Service> services_;
};

// The process-wide set that setup's threads belong to.
ServiceThreads& services();

}  // namespace runtime
