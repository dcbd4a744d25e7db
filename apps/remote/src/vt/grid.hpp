#pragma once
// The rows of one screen (primary or alternate). Rows stay where they are in memory and an
// order says which screen line each one is, so scrolling a region moves a few indices instead
// of whole rows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "vt/screen_row.hpp"

namespace remote::vt {

class Grid {
  public:
    std::size_t size() const { return order_.size(); }
    ScreenRow& operator[](std::size_t line) { return rows_[order_[line]]; }
    const ScreenRow& operator[](std::size_t line) const { return rows_[order_[line]]; }

    // As std::rotate over the lines [first, last): line middle becomes line first.
    void rotate(std::size_t first, std::size_t middle, std::size_t last) {
        const auto begin = order_.begin();
        std::rotate(begin + static_cast<std::ptrdiff_t>(first),
                    begin + static_cast<std::ptrdiff_t>(middle),
                    begin + static_cast<std::ptrdiff_t>(last));
    }

    // The rows in line order, leaving the grid empty (for resizing, which reshapes them).
    std::vector<ScreenRow> take() {
        std::vector<ScreenRow> lines;
        lines.reserve(order_.size());
        for (const std::uint32_t index : order_) {
            lines.push_back(std::move(rows_[index]));
        }
        rows_.clear();
        order_.clear();
        return lines;
    }

    void assign(std::vector<ScreenRow> lines) {
        rows_ = std::move(lines);
        order_.resize(rows_.size());
        std::iota(order_.begin(), order_.end(), 0u);
    }

  private:
    std::vector<ScreenRow> rows_;
    std::vector<std::uint32_t> order_;  // line -> index in rows_
};

}  // namespace remote::vt
