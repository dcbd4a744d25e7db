#pragma once
// Buttons that share one edge of a place (a header, a footer): side by side while they fit the
// width, folded onto further rows when they do not, so they never overlap each other or what
// lies beside them. Plain geometry, shared by the views and their tests.

#include <vector>

#include "platform.hpp"

namespace remote {

struct ButtonRowStyle {
    double height = 32.0;
    double gap = 8.0;      // between buttons in a row
    double row_gap = 8.0;  // between rows
};

// Rectangles for buttons of `widths`, in the same order, right-aligned at `right` from `top`
// downwards within `available` width. The last buttons share the bottom row as far as they fit
// (they are the place's main actions); earlier ones fold onto rows above it. A button wider
// than `available` is narrowed to it.
std::vector<orvo_ui::Rect> fold_buttons(const std::vector<double>& widths, double right, double top,
                                        double available, const ButtonRowStyle& style);

// The width buttons of `widths` take side by side.
double row_width(const std::vector<double>& widths, double gap);

}  // namespace remote
