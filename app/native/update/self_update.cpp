/*
 * Runs the update checks, the install and the restart on top of a configurable updater. configure
 * stores the settings and a builder; ov_updater copies them and builds a fresh updater for each
 * check or install, so configure has to come first. Timer checks go through auto_update_once,
 * which announces a found version to the page. An install is guarded by a process-wide flag that
 * InstallSlot sets and clears, and request_restart refuses while it is set. A restart only records
 * its target and calls the quit hook; the target is read back through restart_target.
 */
#include "update/self_update.hpp"

#include <unistd.h>

#include <mutex>
#include <system_error>
#include <thread>

#include "events.hpp"
#include "startup/bundle_versioning.hpp"
#include "update/updater_log.hpp"
#include "update/url.hpp"
#include "util/clock.hpp"
#include "util/env.hpp"

namespace update {

namespace fs = std::filesystem;

std::atomic<std::uint64_t> UPD_LAST_AT{0};

namespace {

constexpr std::chrono::seconds kFirstCheck{3};
// Half an hour, counted from the end of one check to the start of the next.
constexpr std::chrono::seconds kBetweenChecks{1800};

// Guards the four variables below. It is held only while they are copied or replaced: the builder
// and the quit hook run after it is released, so they may call back into these functions without a
// deadlock.
std::mutex g_mutex;
// Taken while a check is claimed: reading the last check's time and stamping the new one are one step.
std::mutex g_claim_mutex;
UpdaterSettings g_settings;
UpdaterBuilder g_builder;
std::function<void()> g_quit;
// Stays empty until request_restart has passed all its checks.
std::optional<fs::path> g_restart_target;

std::atomic<bool> g_installing{false};

// Gives, for example, "[launch/timer] 2.7.45: ".
std::string head(const std::string& source, const UpdaterSettings& settings) {
    return "[" + source + "] " + settings.current_version + ": ";
}

}  // namespace

void configure(UpdaterSettings settings, UpdaterBuilder builder) {
    std::lock_guard lock(g_mutex);
    g_settings = std::move(settings);
    g_builder = std::move(builder);
}

UpdaterSettings configured_settings() {
    std::lock_guard lock(g_mutex);
    return g_settings;
}

util::Result<std::unique_ptr<Updater>, std::string> ov_updater() {
    UpdaterSettings settings;
    UpdaterBuilder builder;
    {
        // Both are copied under one lock, so they come from the same configure call.
        std::lock_guard lock(g_mutex);
        settings = g_settings;
        builder = g_builder;
    }
    if (!builder) return util::err(std::string("no updater is configured"));
    std::string endpoint = settings.endpoint;
    // Read anew on each call. A malformed value is an error and does not fall back to the
    // configured endpoint.
    if (auto feed = util::env_text("OV_UPDATE_FEED")) {
        auto url = parse_absolute_url(*feed);
        if (!url) return util::err("bad OV_UPDATE_FEED " + *feed + ": " + url.error());
        endpoint = url->text;
    }
    return builder(settings, endpoint);
}

// Both failures fall through to the shared log line at the end, while the two successes log and
// return on their own. The caller gets the message without the logged head.
util::Result<std::optional<std::string>, std::string> update_check(const std::string& source) {
    const std::string line_head = head(source, configured_settings());
    std::string message;
    auto updater = ov_updater();
    if (!updater) {
        message = "updater build error: " + updater.error();
    } else {
        auto found = (*updater)->check();
        if (!found) {
            message = "check error: " + found.error();
        } else if (!found->has_value()) {
            upd_log(line_head + "up to date");
            return std::optional<std::string>();
        } else {
            upd_log(line_head + "update available " + (*found)->version);
            return std::optional<std::string>((*found)->version);
        }
    }
    upd_log(line_head + message);
    return util::err(std::move(message));
}

std::uint64_t now_seconds() { return util::unix_millis() / 1000; }

bool claim_check(std::uint64_t now, std::uint64_t interval) {
    std::lock_guard lock(g_claim_mutex);
    const std::uint64_t last = UPD_LAST_AT.load();
    // Without the test, an unsigned subtraction with `last` after `now` would wrap to a huge
    // number and let the check through. With last 1000 and interval 60, a call at 1059 is refused
    // and one at 1060 is granted.
    const std::uint64_t elapsed = last > now ? 0 : now - last;
    if (elapsed < interval) return false;
    UPD_LAST_AT.store(now);
    return true;
}

void auto_update_once(const std::string& source, std::uint64_t now) {
    // Stamps without asking for an interval, so a timer check also holds back callers of
    // claim_check for a while.
    UPD_LAST_AT.store(now);
    auto found = update_check(source);
    // A failed emit changes nothing: the next check announces again.
    if (found && found->has_value()) events::emit("update-available", **found);
}

// Checks in this loop cannot overlap, because the next wait starts only after check_once has
// returned.
void run_update_timer(const std::function<bool(std::chrono::seconds)>& sleep, const std::function<void()>& check_once) {
    if (!sleep(kFirstCheck)) return;
    while (true) {
        check_once();
        if (!sleep(kBetweenChecks)) return;
    }
}

bool install_running() { return g_installing.load(); }

std::shared_ptr<InstallSlot> InstallSlot::claim() {
    // exchange sets the flag and answers its former value in one step, so of two simultaneous
    // callers exactly one gets the slot.
    if (g_installing.exchange(true)) return nullptr;
    return std::shared_ptr<InstallSlot>(new InstallSlot());
}

// Runs when the last shared_ptr to the slot goes, so whoever does the install must hold a copy
// until it ends.
InstallSlot::~InstallSlot() { g_installing.store(false); }

// The slot is not read; requiring it makes the caller claim one first. The feed is checked afresh,
// so the release installed is the one on offer now, which may differ from the one announced
// earlier.
util::Result<std::string, std::string> install_update(const InstallSlot&) {
    auto updater = ov_updater();
    if (!updater) return util::err(std::move(updater).error());
    auto found = (*updater)->check();
    if (!found) {
        upd_log("[install] check error: " + found.error());
        return util::err(std::move(found).error());
    }
    if (!found->has_value()) return util::err(std::string("already up to date"));
    const Release release = std::move(**found);

    // Asked before the download, so that an install that cannot work here fails at once.
    if (auto possible = (*updater)->can_install(); !possible) {
        upd_log("[install] error: " + possible.error());
        return util::err(std::move(possible).error());
    }
    upd_log("[install] downloading " + release.version);
    auto installed = (*updater)->install(release, [](std::uint64_t bytes, std::optional<std::uint64_t> total) {
        // "total" stays null while the size is unknown, so the page always finds both keys.
        nlohmann::json payload = {{"done", bytes}, {"total", nullptr}};
        if (total) payload["total"] = *total;
        events::emit("update-progress", payload);
    });
    if (!installed) {
        upd_log("[install] error: " + installed.error());
        return util::err(std::move(installed).error());
    }
    upd_log("[install] installed " + release.version);
    return release.version;
}

void set_quit(std::function<void()> quit) {
    std::lock_guard lock(g_mutex);
    g_quit = std::move(quit);
}

util::Result<void, std::string> request_restart() {
    if (install_running()) return util::err(std::string("an update is being installed"));
    // For an application folder the path is rebuilt by name, as in "Orvane
    // 2.7.45.app/Contents/MacOS/orvane", so after an install it leads to the new executable.
    const UpdaterSettings settings = configured_settings();
    // Never the kernel's link to the running file: after an install it names the swapped-out copy.
    const fs::path target = settings.app_folder
                                ? *settings.app_folder / "Contents/MacOS" / settings.executable.filename()
                                : settings.executable;
    if (target.empty()) return util::err(std::string("cannot restart: the executable is not known"));
    std::error_code ec;
    if (!fs::is_regular_file(target, ec)) return util::err("cannot restart: " + target.string() + " is missing");
    if (::access(target.c_str(), X_OK) != 0) return util::err("cannot restart: " + target.string() + " is not executable");

    std::function<void()> quit;
    {
        std::lock_guard lock(g_mutex);
        // Recorded before the quit hook runs, since that hook may already start the shutdown that
        // reads it.
        g_restart_target = target;
        quit = g_quit;
    }
    if (quit) quit();
    return {};
}

std::optional<fs::path> restart_target() {
    std::lock_guard lock(g_mutex);
    return g_restart_target;
}

UpdaterSettings settings_for_this_process(std::string endpoint, std::string public_key, std::string version) {
    UpdaterSettings settings;
    settings.endpoint = std::move(endpoint);
    settings.public_key = std::move(public_key);
    settings.current_version = std::move(version);
    std::error_code ec;
    // If the link cannot be read, the path stays empty and no application folder is set;
    // request_restart then answers that the executable is not known.
    settings.executable = fs::read_symlink("/proc/self/exe", ec);
    if (!settings.executable.empty()) settings.app_folder = startup::bundle_of(settings.executable);
    return settings;
}

}  // namespace update
