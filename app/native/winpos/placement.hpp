#pragma once
// Where the main window opens: its saved frame when enough of it is still on one monitor,
// otherwise centred on the monitor under the pointer.

#include <optional>
#include <vector>

#include "winpos/geometry.hpp"

namespace winpos {

// `monitors` in the window system's order; `pointer` is absent when it could not be read.
// With no monitors at all the size is kept and the position is (0, 0).
Frame place(const std::optional<Frame>& saved, const std::vector<Rect>& monitors,
            const std::optional<Point>& pointer);

}  // namespace winpos
