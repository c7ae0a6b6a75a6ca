#include "platform/privacy_settings.hpp"

#include <array>
#include <filesystem>
#include <system_error>

#include "process/spawn.hpp"

namespace platform {

namespace {

struct Pane {
    std::string_view name;
    std::string_view permission;
    // GNOME Settings' panel for it; empty when there is none.
    std::string_view gnome_panel;
};

constexpr std::array<Pane, 3> kPanes{{
    {"accessibility", "accessibility", "universal-access"},
    {"screen", "screen recording", ""},
    {"input", "input monitoring", ""},
}};

constexpr const char* kControlCenter = "/usr/bin/gnome-control-center";

}  // namespace

util::Result<std::vector<std::string>, std::string> privacy_settings_command(std::string_view pane,
                                                                             const std::string& control_center) {
    for (const auto& p : kPanes) {
        if (p.name != pane) continue;
        if (p.gnome_panel.empty() || control_center.empty()) {
            return util::err("no settings page for " + std::string(p.permission) + " on this desktop");
        }
        return std::vector<std::string>{control_center, std::string(p.gnome_panel)};
    }
    return util::err(std::string("unknown pane"));
}

util::Result<void, std::string> open_privacy_pane(std::string_view pane) {
    std::error_code ec;
    std::string control_center = std::filesystem::exists(kControlCenter, ec) ? kControlCenter : "";
    auto command = privacy_settings_command(pane, control_center);
    if (!command) return util::err(std::move(command).error());
    return process::start_detached(command.value());
}

}  // namespace platform
