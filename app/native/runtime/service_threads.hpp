#pragma once
// The threads of the application's background services (the update timer, the starts of the
// helper servers, the account renewal…). Unlike detached threads each one is kept, so that the
// exit steps can tell them to stop and wait for them: none may still be inside a library (curl,
// OpenSSL) when the process's exit handlers tear that library down.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace runtime {

class ServiceThreads {
public:
    ServiceThreads() = default;
    // Stops and joins whatever still runs.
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

    // Tells every service to stop and waits until each thread has ended. A service that is in
    // the middle of its work finishes that work first; the exit steps that run before this one
    // end the waits that could be long (a server start waiting for its port). Never from a
    // service thread itself.
    void stop();

private:
    std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::vector<std::thread> threads_;
};

// The process-wide set that setup's threads belong to.
ServiceThreads& services();

}  // namespace runtime
