#include "winpos/placement.hpp"

#include <algorithm>

namespace winpos {

namespace {

bool accepts(const Rect& m, const Frame& f) {
    double overlap_x = std::min(f.x + f.w, m.x + m.w) - std::max(f.x, m.x);
    double overlap_y = std::min(f.y + f.h, m.y + m.h) - std::max(f.y, m.y);
    return overlap_x >= min_overlap_x && overlap_y >= min_overlap_y;
}

// Left and top edges belong to the monitor, right and bottom edges to its neighbour.
bool contains(const Rect& m, const Point& p) {
    return p.x >= m.x && p.x < m.x + m.w && p.y >= m.y && p.y < m.y + m.h;
}

}  // namespace

Frame place(const std::optional<Frame>& saved, const std::vector<Rect>& monitors,
            const std::optional<Point>& pointer) {
    if (saved) {
        for (const Rect& m : monitors) {
            if (accepts(m, *saved)) return *saved;
        }
    }

    double w = saved ? saved->w : default_width;
    double h = saved ? saved->h : default_height;
    if (monitors.empty()) return Frame{0, 0, w, h};

    const Rect* target = &monitors.front();
    if (pointer) {
        auto under = std::find_if(monitors.begin(), monitors.end(),
                                  [&](const Rect& m) { return contains(m, *pointer); });
        if (under != monitors.end()) target = &*under;
    }

    w = std::min(w, target->w);
    h = std::min(h, target->h);
    return Frame{target->x + (target->w - w) / 2, target->y + (target->h - h) / 2, w, h};
}

}  // namespace winpos
