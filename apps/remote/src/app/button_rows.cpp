#include "app/button_rows.hpp"

#include <algorithm>

namespace remote {

double row_width(const std::vector<double>& widths, double gap) {
    double total = 0.0;
    for (double w : widths) {
        total += w;
    }
    return total + gap * static_cast<double>(std::max<std::size_t>(widths.size(), 1) - 1);
}

std::vector<orvo_ui::Rect> fold_buttons(const std::vector<double>& widths, double right, double top,
                                        double available, const ButtonRowStyle& style) {
    // Rows from the bottom up, each a range [first, last) of buttons, filled from the end.
    std::vector<std::pair<std::size_t, std::size_t>> rows;
    std::size_t end = widths.size();
    while (end > 0) {
        std::size_t first = end - 1;
        double used = std::min(widths[first], available);
        while (first > 0 && used + style.gap + widths[first - 1] <= available) {
            used += style.gap + widths[first - 1];
            --first;
        }
        rows.emplace_back(first, end);
        end = first;
    }
    std::reverse(rows.begin(), rows.end());

    std::vector<orvo_ui::Rect> out(widths.size());
    double y = top;
    for (const auto& [first, last] : rows) {
        double x = right;
        for (std::size_t i = last; i-- > first;) {
            const double w = std::min(widths[i], available);
            out[i] = orvo_ui::Rect{x - w, y, x, y + style.height};
            x -= w + style.gap;
        }
        y += style.height + style.row_gap;
    }
    return out;
}

}  // namespace remote
