#pragma once
// A helper that scatters what it starts the way the document jobs do (`ov` in a session of its
// own, `ov-ane` in a group of its own under it), for tests that stop it and then look for
// anything left.
//
// Run as: python3 <script> leader FOLDER [URL]. The leader starts a child in a session of its
// own; the child starts a caller in a group of its own (which asks URL, when given, every 50 ms),
// leaves an orphan behind in its session (its parent ends at once) and then keeps starting
// processes in sessions of their own. Every pid is written to FOLDER/pids as it starts, and
// FOLDER/ready appears once all of them run; the leader writes "waiting" lines on standard error
// until then and none after. Whatever the tree starts has its output streams sent nowhere, so a
// process left behind never holds a pipe of the test's.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process_alive.hpp"

namespace support {

inline constexpr const char* kScatteredTree = R"PY(import os, subprocess, sys, time, urllib.request
role, folder = sys.argv[1], sys.argv[2]
url = sys.argv[3] if len(sys.argv) > 3 else ""
quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def note(pid):
    with open(os.path.join(folder, "pids"), "a") as f:
        f.write("%d\n" % pid)

def start(role, **how):
    return subprocess.Popen([sys.executable, __file__, role, folder, url], **quiet, **how)

if role != "caller":
    note(os.getpid())
if role == "leader":
    start("child", start_new_session=True)
    while not os.path.exists(os.path.join(folder, "ready")):
        sys.stderr.write("waiting\n")
        sys.stderr.flush()
        time.sleep(0.05)
    time.sleep(300)
elif role == "child":
    # Noted here, not by the caller itself: its interpreter may still be starting when the
    # tree says it is ready.
    note(start("caller", process_group=0).pid)
    orphan = subprocess.run(["/bin/sh", "-c", "sleep 300 >/dev/null 2>&1 & echo $!"],
                            stdin=subprocess.DEVNULL, capture_output=True)
    note(int(orphan.stdout))
    started = 0
    while True:
        note(subprocess.Popen(["sleep", "300"], start_new_session=True, **quiet).pid)
        started += 1
        if started == 5:
            open(os.path.join(folder, "ready"), "w").close()
        time.sleep(0.01)
else:
    while True:
        if url:
            try:
                urllib.request.urlopen(url, timeout=1).read()
            except Exception:
                pass
        time.sleep(0.05)
)PY";

// Writes the script into `folder` and answers its path.
inline std::filesystem::path write_scattered_tree(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const auto path = folder / "scattered_tree.py";
    std::ofstream(path) << kScatteredTree;
    return path;
}

// The pids written to FOLDER/pids so far.
inline std::vector<pid_t> scattered_pids(const std::filesystem::path& folder) {
    std::vector<pid_t> pids;
    std::ifstream in(folder / "pids");
    for (long pid = 0; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
    return pids;
}

// Waits (at most `limit`) until the whole tree runs.
inline bool scattered_tree_ready(const std::filesystem::path& folder,
                                 std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(folder / "ready")) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The pids of `pids` still running once `limit` has passed or all have ended; those are then
// killed, so that a failing test leaves nothing behind.
inline std::vector<pid_t> left_running(const std::vector<pid_t>& pids,
                                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::vector<pid_t> left;
    do {
        left.clear();
        for (pid_t pid : pids) {
            if (process_alive(pid)) left.push_back(pid);
        }
        if (left.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    return left;
}

}  // namespace support
