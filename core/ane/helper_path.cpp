/*
 * Finds the helper by testing candidate places in a fixed order and returning the first one that
 * exists. find_helper works from its arguments and the file system alone; helper_path supplies
 * them from the running process.
 */
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "ane/ane.hpp"
#include "util/text.hpp"

namespace ane {

namespace {

constexpr const char* kHelperName = "ov-ane";

bool something_at(const std::filesystem::path& path) {
    std::error_code ignored;
    // The error_code overload does not throw on a file system error: a place that cannot be
    // examined counts as having nothing there.
    return std::filesystem::exists(path, ignored);  // follows links
}

std::optional<std::filesystem::path> executable_folder() {
    std::error_code failed;
    // On Linux this link names the running executable's file; when it cannot be read, the search
    // beside the executable is skipped.
    auto self = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed || self.empty()) return std::nullopt;
    return self.parent_path();
}

}  // namespace

std::optional<std::filesystem::path> find_helper(const config::Ane& settings,
                                                 const std::optional<std::filesystem::path>& folder,
                                                 std::optional<std::string_view> path_variable) {
    // A setting of white space alone counts as not set.
    std::string_view configured = util::trim(settings.helper);
    if (!configured.empty()) {
        std::filesystem::path path{std::string(configured)};
        if (something_at(path)) return path;
        return std::nullopt;
    }
    if (folder) {
        for (auto candidate : {*folder / kHelperName, *folder / ".." / "Resources" / kHelperName}) {
            if (something_at(candidate)) return candidate;
        }
    }
    if (path_variable) {
        std::string_view rest = *path_variable;
        while (true) {
            auto colon = rest.find(':');
            std::filesystem::path entry{std::string(rest.substr(0, colon))};
            // An empty or relative entry means a folder relative to wherever the caller
            // happens to run; a helper is never taken from there.
            if (entry.is_absolute() && something_at(entry / kHelperName)) return entry / kHelperName;
            // Tested after the entry, so the last one is still tried: "/usr/bin:/bin" gives
            // "/usr/bin", then "/bin" with no colon left, then stops.
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> helper_path(const config::Ane& settings) {
    const char* path = std::getenv("PATH");
    return find_helper(settings, executable_folder(),
                       path ? std::optional<std::string_view>(path) : std::nullopt);
}

}  // namespace ane
