#pragma once
// Screen-area translation: one worker thread owns the overlay processes and serves requests in
// arrival order. A request while an overlay is showing closes it; otherwise the spare overlay,
// started ahead of need, takes the request and a new spare is started.

#include <optional>
#include <string>

namespace screen {

class ScreenTranslate {
public:
    // Starts the worker (a detached thread) and makes it the application's managed state. Stops
    // the process with "failed to spawn thread" when the thread cannot be started. Main thread,
    // once.
    static void start();
};

// Sends a request stamped with the current time to the managed worker; dropped when there is
// none yet or it has ended. Never waits. Any thread.
void toggle(const char* source, std::optional<std::string> text);

// Closes the request channel: the worker stops the active overlay and the spare, and this waits
// for that at most 2 s. Without a worker it does nothing. For the application's exit.
void stop_worker();

}  // namespace screen
