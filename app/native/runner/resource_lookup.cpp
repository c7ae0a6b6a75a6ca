#include "runner/resource_lookup.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "util/env.hpp"
#include "util/text.hpp"

namespace runner {

namespace {

namespace fs = std::filesystem;

bool entry_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// The Resources folder of the bundle that holds the running executable (Contents/MacOS/x ->
// Contents/Resources), when the executable's path is known and has two parent levels.
std::optional<fs::path> bundle_resources() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return std::nullopt;
    fs::path macos = exe.parent_path();
    if (!macos.has_parent_path() || macos.parent_path() == macos) return std::nullopt;
    return macos.parent_path() / "Resources";
}

}  // namespace

std::string ov_root() {
    if (auto root = util::env_text("OV_ROOT"); root && !util::trim(*root).empty()) return *root;
    if (auto resources = bundle_resources(); resources) {
        std::error_code ec;
        if (fs::is_directory(*resources / "scripts", ec)) return util::utf8_lenient(resources->string());
    }
    return ORVANE_SOURCE_RESOURCES;
}

std::string python() {
    if (auto chosen = util::env_text("OV_PYTHON"); chosen) {
        std::string trimmed(util::trim(*chosen));
        if (!trimmed.empty() && entry_exists(trimmed)) return trimmed;
    }
    std::string bundled = ov_root() + "/python/bin/python3";
    if (entry_exists(bundled)) return bundled;
    static constexpr std::array<std::string_view, 4> kSystem{
        "/opt/anaconda3/bin/python3", "/opt/homebrew/bin/python3", "/usr/local/bin/python3", "/usr/bin/python3"};
    for (auto candidate : kSystem) {
        if (entry_exists(fs::path(candidate))) return std::string(candidate);
    }
    return "python3";
}

std::string script_path_env() {
    std::string home = util::env_text("HOME").value_or("/tmp");
    std::string inherited = util::env_text("PATH").value_or("");
    // The developer tool folder first: the build's executables, so that scripts find `ov`.
    // An empty entry would mean the current folder, so an empty inherited PATH adds none.
    std::string path =
        std::string(ORVANE_TOOL_DIR) + ":/opt/anaconda3/bin:" + home + "/.local/bin:/opt/homebrew/bin:/usr/local/bin";
    if (!inherited.empty()) path += ":" + inherited;
    return path;
}

}  // namespace runner
