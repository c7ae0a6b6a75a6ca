#pragma once
// The main thread runs the GTK event loop; windows and the page are touched only there. Other
// threads reach them through these two calls.

#include <functional>

namespace shell {

// Marks the calling thread as the main thread. App does this when it is created.
void set_main_thread();

bool on_main_thread();

// Queues `task` to run on the main thread; any thread may call it. Tasks run in the order they
// were posted. Tasks posted after the loop has ended never run.
void post_to_main(std::function<void()> task);

// Runs `task` on the main thread and returns once it has run; on the main thread it runs at
// once. From another thread it waits for the loop, so it must not be called after the loop ends.
void run_on_main(std::function<void()> task);

}  // namespace shell
