#pragma once
// Window frames, monitor rectangles and pointer positions, all in logical units (device pixels
// divided by the scale factor), with the origin at the top left of the main display.

namespace winpos {

// A window's outer position and size.
struct Frame {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    friend bool operator==(const Frame&, const Frame&) = default;
};

// A monitor's area.
struct Rect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// The size of a window with no usable saved frame.
inline constexpr double default_width = 900;
inline constexpr double default_height = 500;

// How much of a saved frame must lie on one monitor for it to be used as it is: enough of the
// title bar to grab the window with the mouse.
inline constexpr double min_overlap_x = 80;
inline constexpr double min_overlap_y = 40;

}  // namespace winpos
