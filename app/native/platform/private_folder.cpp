/*
 * Finds or makes a folder closed to other users, checking its state on disk on every call. The
 * runtime folder is tried first and needs no lock, as it keeps no state in the process; the
 * fallback path is remembered in a static guarded by a mutex.
 */
#include "platform/private_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "util/env.hpp"

namespace platform {

namespace {

// A real folder (not a link) owned by this user that nobody else can open.
bool is_private(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return false;
    // lstat does not follow links, so a link to a private folder fails S_ISDIR. Mode 0750 & 077
    // leaves 050 and is refused; 0700 leaves 0.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::optional<std::filesystem::path> runtime_folder() {
    auto runtime = util::env_text("XDG_RUNTIME_DIR");
    if (!runtime || runtime->empty() || (*runtime)[0] != '/') return std::nullopt;
    std::filesystem::path base(*runtime);
    if (!is_private(base)) return std::nullopt;
    std::filesystem::path ours = base / "orvane";
    if (::mkdir(ours.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat info {};
    // A folder of ours left wider by an older umask is narrowed; anything else is not used.
    if (::lstat(ours.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()) {
        ::chmod(ours.c_str(), 0700);
    }
    // Checked after the chmod, whose result is ignored: a folder that is still too open, or not
    // ours, is refused here.
    if (!is_private(ours)) return std::nullopt;
    return ours;
}

}  // namespace

util::Result<std::filesystem::path, std::string> private_folder() {
    if (auto runtime = runtime_folder()) return *runtime;

    static std::mutex mutex;
    static std::optional<std::filesystem::path> made;
    std::lock_guard lock(mutex);
    // A remembered folder that has since been removed or opened to others is replaced by a new
    // one.
    if (made && is_private(*made)) return *made;
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    std::string pattern = (temp / "orvane-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in pattern, which is why pattern holds the real
    // path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return util::err("cannot make a private folder in " + temp.string() + ": " + std::strerror(errno));
    }
    made = std::filesystem::path(pattern);
    return *made;
}

}  // namespace platform
