/*
 * Gives the running bundle its versioned name, clears older siblings away and keeps desktop
 * entries working. The process's facts are first gathered into one input value, and the main
 * routine then works from that value. It derives the bundle from the executable's path, renames
 * it, scans the same folder for older copies, and finally repoints the entries. The rename and the
 * scan share a list of paths that are no longer valid, and that list decides whether any entry is
 * looked at. A step that fails leaves the later ones to go on with what is on disk.
 */
#include "startup/bundle_versioning.hpp"

#include <cstdlib>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "platform/plist.hpp"
#include "platform/trash.hpp"
#include "startup/desktop_entries.hpp"
#include "startup/version_numbers.hpp"
#include "util/env.hpp"
#include "util/test_switch.hpp"
#include "util/text.hpp"

namespace startup {

namespace fs = std::filesystem;

namespace {

std::string read_key(const fs::path& bundle, std::string_view key) {
    return platform::plist_extract_raw(bundle / "Contents/Info.plist", key);
}

// Renames `bundle` to `target` unless it already carries that name or the name is taken.
bool rename_to_target(const fs::path& bundle, const fs::path& target, std::vector<fs::path>& old_paths,
                      const Log& log) {
    // Compared before the existence test, since a bundle that already has its versioned name would
    // otherwise find itself there and log a clash on each start.
    if (target == bundle) return false;
    std::error_code ec;
    // The name must be free beforehand because a POSIX rename silently replaces an empty folder.
    // If the target cannot be examined, the rename is still tried and its own error is logged.
    if (auto st = fs::status(target, ec); !ec && fs::exists(st)) {
        log("versioned name: " + target.string() + " already exists, left " + bundle.string() + " as is");
        return false;
    }
    fs::rename(bundle, target, ec);
    if (ec) {
        log("versioned name: rename " + bundle.string() + " failed: " + ec.message());
        return false;
    }
    log("versioned name: " + bundle.string() + " -> " + target.string());
    // The former path is recorded only after the rename succeeded, so that entries naming it get
    // repointed.
    old_paths.push_back(bundle);
    return true;
}

// The fallback when the desktop's Trash refuses a copy. The folder is made on first use.
std::error_code move_to_home_trash(const fs::path& from, const fs::path& trash, const fs::path& to) {
    std::error_code ec;
    if (!fs::is_directory(trash, ec)) {
        // Only the last folder is created, with access for its owner alone; a missing home folder
        // makes this fail and the copy stays put.
        if (fs::create_directory(trash, ec)) fs::permissions(trash, fs::perms::owner_all, ec);
        if (ec) return ec;
    }
    // A rename cannot cross file systems, so a copy on another volume than the home folder gives
    // an error here and is left where it is.
    fs::rename(from, to, ec);
    return ec;
}

// Looks only at direct children of `folder`. A copy must pass the name, identifier and version
// tests before it is moved, and one that cannot be moved is logged and skipped so the scan
// continues.
void trash_older_copies(const fs::path& folder, const fs::path& bundle, const fs::path& target,
                        const std::string& own_id, const VersioningInput& input,
                        std::vector<fs::path>& old_paths, const Log& log) {
    // An empty identifier would match every sibling whose identifier cannot be read either,
    // and a relative Trash would land in whatever folder the process started from.
    if (own_id.empty() || !input.home) return;
    const fs::path trash = fs::path(*input.home) / ".Trash";
    const auto current = version_numbers(input.version);

    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path entry = it->path();
        // Neither the bundle nor its versioned name may be trashed. The second matters when the
        // rename was refused because that name was already taken.
        if (entry == bundle || entry == target) continue;
        // The converted name serves for matching and messages only; moves use `entry`, which keeps
        // the file name's exact bytes.
        const std::string name = util::utf8_lenient(entry.filename().string());
        if (!name.starts_with("Orvane") || !name.ends_with(".app")) continue;
        if (read_key(entry, "CFBundleIdentifier") != own_id) continue;
        if (!is_older(version_numbers(read_key(entry, "CFBundleShortVersionString")), current)) continue;

        // The desktop's Trash first, where the file manager can put the copy back; the copy's
        // new name there is the Trash's own choice.
        auto trashed = platform::move_to_desktop_trash(entry);
        if (trashed) {
            log("versioned name: older copy " + name + " moved to the Trash");
            old_paths.push_back(entry);
            continue;
        }
        // The pid keeps the name apart from a copy of the same name trashed by another run:
        // "Orvane 1.0.app" with pid 4321 becomes "Orvane 1.0.app 4321".
        const fs::path destination = trash / (entry.filename().string() + " " + std::to_string(input.pid));
        if (auto failed = move_to_home_trash(entry, trash, destination)) {
            log("versioned name: could not trash " + name + ": " + trashed.error() + "; " + trash.string() + ": " +
                failed.message());
            continue;
        }
        log("versioned name: older copy " + name + " moved to the Trash");
        old_paths.push_back(entry);
        // Here the new place is known, so entries that name the copy inside the Trash are
        // repointed as well.
        old_paths.push_back(destination);
    }
}

}  // namespace

// Judges the path's text alone and never touches the disk. For "/opt/Orvane
// 1.2.app/Contents/MacOS/run" the three parents are MacOS, Contents and the bundle "/opt/Orvane
// 1.2.app".
std::optional<fs::path> bundle_of(const fs::path& executable) {
    const fs::path macos = executable.parent_path();
    const fs::path contents = macos.parent_path();
    const fs::path bundle = contents.parent_path();
    if (executable.filename().empty() || macos.filename() != "MacOS" || contents.filename() != "Contents" ||
        bundle.extension() != ".app" || bundle.stem().empty()) {
        return std::nullopt;
    }
    return bundle;
}

std::string versioned_bundle_name(const std::string& version) { return "Orvane " + version + ".app"; }

VersioningInput versioning_input_from_process(const std::string& version) {
    VersioningInput input;
    std::error_code ec;
    // The kernel's link gives the real file, so a start through a symbolic link still leads to the
    // bundle that holds it.
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.is_absolute()) input.executable = exe;
    input.no_rename = std::getenv("OV_NO_RENAME") != nullptr;
    // Not home_or_tmp(): without a usable HOME there is no Trash to look in, rather than one in /tmp.
    if (auto home = util::env_text("HOME"); home && !home->empty()) input.home = *home;
    // Tests name a folder of entries of their own; the base-directory rules ignore a relative
    // XDG_DATA_HOME.
    if (auto fixture = util::test_switch("OV_UPDATE_TEST_DOCK_PLIST"); fixture && !fixture->empty()) {
        input.applications = fs::path(*fixture);
    } else if (auto data = util::env_text("XDG_DATA_HOME"); data && data->starts_with('/')) {
        input.applications = fs::path(*data) / "applications";
    } else if (input.home) {
        // Reached when XDG_DATA_HOME is unset, empty or relative. Without a home either,
        // `applications` stays empty and no entries are repointed.
        input.applications = fs::path(*input.home) / ".local/share/applications";
    }
    input.pid = static_cast<std::int64_t>(::getpid());
    input.version = version;
    return input;
}

VersioningOutcome keep_versioned_name(const VersioningInput& input, const Log& log) {
    VersioningOutcome outcome;
    // OV_NO_RENAME turns off the whole routine, including the trashing and the repointing.
    if (input.no_rename || !input.executable) return outcome;
    const auto bundle = bundle_of(*input.executable);
    if (!bundle || !bundle->has_parent_path()) return outcome;
    const std::string bundle_text = bundle->string();
    // On macOS these are mounted volumes and the temporary place from which the system may run a
    // downloaded application; neither is a lasting home for a versioned name.
    if (bundle_text.starts_with("/Volumes/") || bundle_text.find("/AppTranslocation/") != std::string::npos) {
        return outcome;
    }

    const fs::path folder = bundle->parent_path();
    // Read before the rename, because afterwards nothing is left at the old path and the
    // identifier would be lost, which would stop the search for older copies.
    const std::string own_id = read_key(*bundle, "CFBundleIdentifier");
    const fs::path target = folder / versioned_bundle_name(input.version);

    std::vector<fs::path> old_paths;
    outcome.renamed = rename_to_target(*bundle, target, old_paths, log);
    trash_older_copies(folder, *bundle, target, own_id, input, old_paths, log);

    // When the rename did not happen, entries for trashed copies must lead to the bundle under its
    // present name.
    const fs::path new_path = outcome.renamed ? target : *bundle;
    if (!old_paths.empty() && input.applications) {
        repoint_desktop_entries(*input.applications, new_path, old_paths, log);
    }
    if (outcome.renamed) {
        // `input.executable` still names the old folder, so the path is rebuilt under the target
        // with the same file name. Without a rename it stays empty.
        outcome.relaunch_executable = target / "Contents/MacOS" / input.executable->filename();
    }
    return outcome;
}

}  // namespace startup
