/*
 * Chooses a settings program and page for a pane name, then starts it detached. The choice depends
 * only on its arguments: installed_settings_programs looks at the disk, privacy_settings_command
 * decides, and open_privacy_pane joins the two and passes on either one's error. A command is a
 * vector with the program's path first and the page name second.
 */
#include "platform/privacy_settings.hpp"

#include <filesystem>
#include <system_error>

#include "process/spawn.hpp"

namespace platform {

namespace {

constexpr const char* kControlCenter = "/usr/bin/gnome-control-center";
constexpr const char* kSystemSettings = "/usr/bin/systemsettings";

// The keyboard page of whichever settings program this desktop has, GNOME's first.
std::vector<std::string> keyboard_settings(const SettingsPrograms& programs) {
    // An empty path stands for "not installed", and an empty vector tells the caller that neither
    // program was found.
    if (!programs.gnome_control_center.empty()) return {programs.gnome_control_center, "keyboard"};
    if (!programs.systemsettings.empty()) return {programs.systemsettings, "kcm_keyboard"};
    return {};
}

std::string installed(const char* path) {
    std::error_code ec;
    // The error_code overload does not throw, so a path that cannot be examined counts as not
    // installed.
    return std::filesystem::exists(path, ec) ? path : "";
}

}  // namespace

util::Result<std::vector<std::string>, std::string> privacy_settings_command(std::string_view pane,
                                                                             const SettingsPrograms& programs) {
    if (pane == "accessibility") {
        // Only GNOME's program is tried here; with just systemsettings present the result is still
        // the error.
        if (programs.gnome_control_center.empty()) {
            return util::err(std::string("no settings page for accessibility on this desktop"));
        }
        return std::vector<std::string>{programs.gnome_control_center, "universal-access"};
    }
    if (pane == "input" || pane == "screen") {
        auto command = keyboard_settings(programs);
        if (!command.empty()) return command;
        // Both panes open the same keyboard page, so they differ only in this fallback text.
        if (pane == "input") {
            return util::err(std::string(
                "Orvane reads the keyboard through X11: log in to an X11 session or enable XWayland, "
                "then start Orvane again"));
        }
        return util::err(std::string(
            "screen areas are selected and captured through X11 (slop and maim): log in to an X11 session "
            "or enable XWayland, then start Orvane again"));
    }
    return util::err(std::string("unknown pane"));
}

SettingsPrograms installed_settings_programs() {
    return SettingsPrograms{installed(kControlCenter), installed(kSystemSettings)};
}

util::Result<void, std::string> open_privacy_pane(std::string_view pane) {
    auto command = privacy_settings_command(pane, installed_settings_programs());
    if (!command) return util::err(std::move(command).error());
    return process::start_detached(command.value());
}

}  // namespace platform
