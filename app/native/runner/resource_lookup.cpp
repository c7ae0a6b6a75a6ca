#include "runner/resource_lookup.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "runner/build_folder.hpp"
#include "util/env.hpp"
#include "util/test_switch.hpp"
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
    fs::path macos = running_executable_folder();
    if (macos.empty() || !macos.has_parent_path() || macos.parent_path() == macos) return std::nullopt;
    return macos.parent_path() / "Resources";
}

}  // namespace

std::string ov_root() {
    if (auto root = util::env_text("OV_ROOT"); root && !util::trim(*root).empty()) return *root;
    auto resources = bundle_resources();
    if (resources) {
        std::error_code ec;
        if (fs::is_directory(*resources / "scripts", ec)) return util::utf8_lenient(resources->string());
    }
    if (running_from_build_folder()) return ORVANE_SOURCE_RESOURCES;
    // Without a known executable there is no folder of ours to use: a path that never exists
    // makes every script lookup fail plainly.
    if (!resources) return "/nonexistent/orvane-resources";
    return util::utf8_lenient(resources->string());
}

std::string python_among(std::span<const std::string_view> fixed_places) {
    if (auto chosen = util::env_text("OV_PYTHON"); chosen) {
        std::string trimmed(util::trim(*chosen));
        if (!trimmed.empty() && entry_exists(trimmed)) return trimmed;
    }
    std::string bundled = ov_root() + "/python/bin/python3";
    if (entry_exists(bundled)) return bundled;
    for (auto candidate : fixed_places) {
        if (entry_exists(fs::path(candidate))) return std::string(candidate);
    }
    return "python3";
}

std::string python() { return python_among(kSystemPythons); }

std::string script_path_env() {
    std::string home = util::env_text("HOME").value_or("/tmp");
    std::string inherited = util::env_text("PATH").value_or("");
    // The running executable's folder first, so that scripts find the `ov` beside it. An empty
    // entry would mean the current folder, so an unknown folder or empty inherited PATH adds none.
    std::string path;
    if (auto own = running_executable_folder(); !own.empty()) path = util::utf8_lenient(own.string()) + ":";
    path += "/opt/anaconda3/bin:" + home + "/.local/bin:/opt/homebrew/bin:/usr/local/bin";
    if (!inherited.empty()) path += ":" + inherited;
    return path;
}

std::vector<std::pair<std::string, std::string>> helper_env() {
    return {{"PATH", script_path_env()}, util::test_overrides_for_scripts()};
}

}  // namespace runner
