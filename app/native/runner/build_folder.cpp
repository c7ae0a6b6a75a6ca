/*
 * Resolves the running executable's folder and the build's folder to canonical paths and compares
 * them.
 */
#include "runner/build_folder.hpp"

#include <system_error>

namespace runner {

namespace fs = std::filesystem;

fs::path build_tool_folder() { return ORVANE_TOOL_DIR; }

fs::path running_executable_folder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return {};
    return exe.parent_path();
}

bool same_folder(const fs::path& executable_folder, const fs::path& build_folder) {
    if (executable_folder.empty() || build_folder.empty()) return false;
    std::error_code ec_exe;
    // Each call needs its own code, since a successful second call would clear the first one's
    // error. Two unresolvable folders both give an empty path, which would otherwise compare
    // equal.
    std::error_code ec_build;
    fs::path a = fs::canonical(executable_folder, ec_exe);
    fs::path b = fs::canonical(build_folder, ec_build);
    return !ec_exe && !ec_build && a == b;
}

bool running_from_build_folder() { return same_folder(running_executable_folder(), build_tool_folder()); }

}  // namespace runner
