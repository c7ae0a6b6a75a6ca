#pragma once
// A thread with a stack of a chosen size, run to completion.

#include <cstddef>
#include <functional>
#include <string>

namespace startup {

// Runs `body` on a new thread called `name` (cut to the system's 15 characters) whose stack
// holds `stack_bytes`, and waits for it to end. False when the thread cannot be created; the
// body has not run then.
bool run_on_sized_thread(const std::string& name, std::size_t stack_bytes, const std::function<void()>& body);

}  // namespace startup
