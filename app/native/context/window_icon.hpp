#pragma once
// The default window icon: 32 x 32 pixels, 8-bit RGBA, drawn at compile time (a blue disc
// holding a white ring, the "O" of Orvane).

#include <array>
#include <cstddef>
#include <cstdint>

namespace context {

inline constexpr int window_icon_size = 32;

constexpr std::array<std::uint8_t, window_icon_size * window_icon_size * 4> draw_window_icon() {
    std::array<std::uint8_t, window_icon_size * window_icon_size * 4> pixels{};
    for (int y = 0; y < window_icon_size; ++y) {
        for (int x = 0; x < window_icon_size; ++x) {
            // Squared distance from the centre, in quarter pixels (the centre lies between pixels).
            int dx = 2 * x + 1 - window_icon_size;
            int dy = 2 * y + 1 - window_icon_size;
            int d2 = dx * dx + dy * dy;
            std::size_t i = static_cast<std::size_t>((y * window_icon_size + x) * 4);
            if (d2 > 31 * 31) continue;  // outside the disc: transparent
            bool ring = d2 >= 13 * 13 && d2 <= 21 * 21;
            pixels[i + 0] = ring ? 0xff : 0x2f;
            pixels[i + 1] = ring ? 0xff : 0x6f;
            pixels[i + 2] = ring ? 0xff : 0xde;
            pixels[i + 3] = 0xff;
        }
    }
    return pixels;
}

inline constexpr auto window_icon = draw_window_icon();
static_assert(window_icon.size() == 4096);

}  // namespace context
