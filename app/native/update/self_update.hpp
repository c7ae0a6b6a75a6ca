#pragma once
// When and how the application checks for updates, what it logs, and the events it sends:
// the configured updater, the checks of the timer, the focus handler and the page, and the
// install and restart behind the page's buttons.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "update/updater.hpp"
#include "util/result.hpp"

namespace update {

// Seconds since the epoch at which the last timer, focus or page check started; 0 at start.
extern std::atomic<std::uint64_t> UPD_LAST_AT;

// Installs the settings and the builder every updater is made with. Called once at start
// (tests call it for each case); without it no updater can be built.
void configure(UpdaterSettings settings, UpdaterBuilder builder);
// The settings in force.
UpdaterSettings configured_settings();

// The updater for this moment: the configured endpoint, or OV_UPDATE_FEED when it is set to
// valid UTF-8 and parses as an absolute URL ("bad OV_UPDATE_FEED {value}: {parser's message}"
// when it does not); the builder's error otherwise.
util::Result<std::unique_ptr<Updater>, std::string> ov_updater();

// Checks once and logs "[{source}] {current}: up to date", "…: update available {version}",
// "…: updater build error: {}" or "…: check error: {}". Answers the new version, nothing, or
// the message after the colon. Any thread; blocks on the network.
util::Result<std::optional<std::string>, std::string> update_check(const std::string& source);

// Seconds since the epoch now (0 before the epoch).
std::uint64_t now_seconds();

// Whether a check may start now, at least `interval` seconds after the last one began (a last
// check later than `now`, after the clock was set back, counts as no time passed). When it may,
// UPD_LAST_AT is stamped with `now` in the same step, so that a second caller an instant later
// is refused before the first check has even begun. Any thread.
bool claim_check(std::uint64_t now, std::uint64_t interval);

// Stamps UPD_LAST_AT with `now`, checks, and announces a new version to the page
// ("update-available"). Blocks on the network.
void auto_update_once(const std::string& source, std::uint64_t now);

// The timer thread's body: waits 3 s, then checks ("launch/timer") and waits 1 800 s after
// each check ends. `sleep` answers false to end the loop (only tests do).
void run_update_timer(const std::function<bool(std::chrono::seconds)>& sleep,
                      const std::function<void()>& check_once);

// One install at a time: the slot is held from the page's call until the install ends.
class InstallSlot {
public:
    // Nothing while another install holds it.
    static std::shared_ptr<InstallSlot> claim();
    ~InstallSlot();
    InstallSlot(const InstallSlot&) = delete;
    InstallSlot& operator=(const InstallSlot&) = delete;

private:
    InstallSlot() = default;
};
bool install_running();

// The install behind "Update now", in a claimed slot: check, download with "update-progress"
// events, verify and swap in. Blocks on the network.
util::Result<std::string, std::string> install_update(const InstallSlot& slot);

// Restart: checks the target (the executable inside the recorded application folder, or the
// executable recorded at start in a development build), records it and quits through `quit`.
// Fails while an install runs or when the target is missing or not executable.
util::Result<void, std::string> request_restart();
// Installed by the shell: ends the application as the tray's "Quit" does.
void set_quit(std::function<void()> quit);
// The target recorded by a successful request_restart, for main's last act.
std::optional<std::filesystem::path> restart_target();

// The settings of this process: feed and key from the build, the application folder around
// the running executable (none outside one) and the executable itself, read once now.
UpdaterSettings settings_for_this_process(std::string endpoint, std::string public_key, std::string version);

}  // namespace update
