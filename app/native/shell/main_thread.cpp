/*
 * Carries work from other threads to the GLib main loop. post_to_main queues a heap copy of the
 * task, run_task runs it once and GLib then frees it through delete_task; run_on_main builds on
 * this and blocks until the task has ended. set_main_thread has to come first, since
 * on_main_thread compares against the id it stores.
 */
#include "shell/main_thread.hpp"

#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <thread>

#include <glib.h>

namespace shell {

namespace {

std::thread::id g_main_thread;

gboolean run_task(gpointer data) {
    // An exception must not unwind through GLib's C frames.
    try {
        (*static_cast<std::function<void()>*>(data))();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane: main-thread task failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "orvane: main-thread task failed\n");
    }
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void set_main_thread() {
    g_main_thread = std::this_thread::get_id();
}

bool on_main_thread() {
    return std::this_thread::get_id() == g_main_thread;
}

void post_to_main(std::function<void()> task) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), delete_task);
}

void run_on_main(std::function<void()> task) {
    // Waiting here would block the very loop that has to run the task.
    if (on_main_thread()) {
        task();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    post_to_main([task = std::move(task), done] {
        // Wakes the waiting caller even when the task throws; run_task then logs the exception, so
        // the caller does not learn of it.
        struct Finish {
            std::promise<void>& promise;
            ~Finish() { promise.set_value(); }
        } finish{*done};
        task();
    });
    finished.wait();
}

}  // namespace shell
