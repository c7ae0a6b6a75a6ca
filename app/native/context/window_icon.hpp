#pragma once
// The default window icon: 32 x 32 pixels, 8-bit RGBA (4,096 bytes), drawn at build time from
// the application's icon (app/icons/orvane.svg), the same picture as every icon file and the tray.

#include <array>
#include <cstdint>

namespace context {

inline constexpr int window_icon_size = 32;

extern const std::array<std::uint8_t, window_icon_size * window_icon_size * 4> window_icon;

}  // namespace context
