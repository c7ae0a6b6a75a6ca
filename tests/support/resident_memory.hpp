#pragma once
// The resident memory of a running process, as the system counts it.

#include <sys/types.h>

#include <fstream>
#include <string>

namespace support {

// VmRSS of process `pid` in KiB; -1 when it cannot be read.
inline long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace support
