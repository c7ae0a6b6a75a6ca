/*
 * Runs a function on a thread of its own and blocks until it ends, so the caller's data can be
 * lent to it by pointer.
 */
#include "startup/sized_thread.hpp"

#include <pthread.h>

namespace startup {

namespace {

struct Task {
    std::string name;
    const std::function<void()>* body;
};

void* thread_main(void* arg) {
    auto* task = static_cast<Task*>(arg);
    ::pthread_setname_np(::pthread_self(), task->name.c_str());
    (*task->body)();
    return nullptr;
}

}  // namespace

bool run_on_sized_thread(const std::string& name, std::size_t stack_bytes, const std::function<void()>& body) {
    // Lives on this stack frame; the join below keeps it valid while thread_main uses it.
    Task task{name.substr(0, 15), &body};
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0) return false;
    bool sized = ::pthread_attr_setstacksize(&attr, stack_bytes) == 0;
    pthread_t thread;
    // If the stack size is refused, no thread is started.
    bool created = sized && ::pthread_create(&thread, &attr, thread_main, &task) == 0;
    ::pthread_attr_destroy(&attr);
    if (!created) return false;
    ::pthread_join(thread, nullptr);
    return true;
}

}  // namespace startup
