#pragma once
// Stopping a process for a test that needs it hung. A stop signal is acted on only when one of
// the process's threads next runs; until then its other threads go on (a server thread holding a
// kept-alive connection still answers), so a test waits until every thread shows as stopped.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace support {

// Whether every thread of `pid` is stopped; false once it has gone.
inline bool all_threads_stopped(pid_t pid) {
    std::error_code ec;
    std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", ec);
    if (ec) return false;
    bool any = false;
    for (const auto& task : tasks) {
        std::ifstream in(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The state follows the command name, which is in parentheses and may hold anything.
        auto close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size()) return false;
        if (stat[close + 2] != 'T') return false;
        any = true;
    }
    return any;
}

// Sends SIGSTOP to `pid` and waits (up to 10 s) until all its threads have stopped.
inline bool stop_process(pid_t pid) {
    if (::kill(pid, SIGSTOP) != 0) return false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!all_threads_stopped(pid)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace support
