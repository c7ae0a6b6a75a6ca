#pragma once
// Background threads that nothing joins (setup's services, the test hook, the hotkey's listener
// and deliveries).

#include <functional>

namespace runtime {

// Starts `body` on a new detached thread with the default stack. A thread that cannot be
// created is fatal: the process prints "failed to spawn thread" and aborts, since the feature
// that asked for it would otherwise silently never run.
void spawn_detached(std::function<void()> body);

}  // namespace runtime
