#pragma once
// The tray icon: 44 x 44 pixels, 8-bit RGBA, one colour on transparency (a template image: the
// shape is carried by the alpha channel). Drawn at compile time: a ring, the "O" of Orvane.

#include <array>
#include <cstddef>
#include <cstdint>

namespace shell {

inline constexpr int tray_icon_size = 44;

constexpr std::array<std::uint8_t, tray_icon_size * tray_icon_size * 4> draw_tray_icon() {
    std::array<std::uint8_t, tray_icon_size * tray_icon_size * 4> pixels{};
    for (int y = 0; y < tray_icon_size; ++y) {
        for (int x = 0; x < tray_icon_size; ++x) {
            // Squared distance from the centre, in half pixels (the centre lies between pixels).
            int dx = 2 * x + 1 - tray_icon_size;
            int dy = 2 * y + 1 - tray_icon_size;
            int d2 = dx * dx + dy * dy;
            if (d2 < 24 * 24 || d2 > 38 * 38) continue;
            std::size_t i = static_cast<std::size_t>((y * tray_icon_size + x) * 4);
            // Adwaita's neutral symbolic grey reads on light and dark panels alike.
            pixels[i + 0] = 0xbe;
            pixels[i + 1] = 0xbe;
            pixels[i + 2] = 0xbe;
            pixels[i + 3] = 0xff;
        }
    }
    return pixels;
}

inline constexpr auto tray_icon = draw_tray_icon();

}  // namespace shell
