#pragma once
// Rectangles and points in logical units (GTK's application pixels), origin at the top left of
// the screen.

namespace shell {

struct Rect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

struct Point {
    double x = 0;
    double y = 0;
};

}  // namespace shell
