#pragma once
// One row of the full terminal as the view reads it: a plain value that can be copied, kept
// and compared by its version.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vt/screen_cell.hpp"

namespace remote::vt {

// A combining mark (accent, variation selector, zero-width joiner...) drawn with the base
// character of its cell.
struct CombiningMark {
    std::uint16_t column = 0;
    char32_t mark = 0;

    constexpr bool operator==(const CombiningMark&) const = default;
};

struct ScreenRow {
    // Screen rows have exactly one cell per column. Scrollback rows are trimmed: trailing
    // default blanks are dropped, so a scrollback row may be shorter than the screen (or, after
    // the screen narrowed, longer); a column past the end reads as a default blank.
    std::vector<ScreenCell> cells;
    // In column order; several marks may share a column (in the order they came).
    std::vector<CombiningMark> marks;
    // The text goes on in the next row: the row ended by automatic wrapping, not a line feed.
    bool wrapped = false;
    // Changes whenever the row's content changes, and is unique among all rows of a terminal:
    // a view may keep what it drew for a row and redraw only when the version differs, even
    // after the row has moved (scrolled) to another screen line.
    std::uint64_t version = 0;

    std::size_t size() const { return cells.size(); }
    ScreenCell at(std::size_t column) const {
        return column < cells.size() ? cells[column] : ScreenCell{};
    }
    // The marks of one column, in the order they came.
    std::span<const CombiningMark> marks_at(std::size_t column) const {
        const auto first =
            std::lower_bound(marks.begin(), marks.end(), column,
                             [](const CombiningMark& m, std::size_t c) { return m.column < c; });
        auto last = first;
        while (last != marks.end() && last->column == column) {
            ++last;
        }
        return {marks.data() + (first - marks.begin()), static_cast<std::size_t>(last - first)};
    }

    bool operator==(const ScreenRow&) const = default;
};

}  // namespace remote::vt
