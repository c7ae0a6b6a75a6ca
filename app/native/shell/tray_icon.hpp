#pragma once
// The tray icon: 44 x 44 pixels, 8-bit RGBA, drawn at build time from the application's icon
// (app/icons/orvane.svg), so the panel shows the same picture as the window and the launcher.

#include <array>
#include <cstdint>

namespace shell {

inline constexpr int tray_icon_size = 44;

extern const std::array<std::uint8_t, tray_icon_size * tray_icon_size * 4> tray_icon;

}  // namespace shell
