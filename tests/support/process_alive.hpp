#pragma once
// Whether a process a test started, or one its code started, still runs.

#include <sys/types.h>

#include <fstream>
#include <string>

namespace support {

// True while the process runs (a zombie waiting for its parent counts as ended).
inline bool process_alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

}  // namespace support
