/*
 * The catch covers only the thread's creation: an exception that escapes `body` itself ends the
 * process through std::terminate.
 */
#include "runtime/detached_thread.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace runtime {

void spawn_detached(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

}  // namespace runtime
