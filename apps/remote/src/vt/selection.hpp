#pragma once
// Selected text as a pure function of two cell positions and the terminal's rows, and the
// ranges a double click (word) and a triple click (line) select.

#include <cstddef>
#include <cstdint>
#include <string>

#include "vt/terminal.hpp"

namespace remote::vt {

// A cell in the screen and its history: line 0 to row_count() - 1 are screen rows, line -1 is
// the newest scrollback row (age 0), line -scrollback_size() the oldest.
struct CellPoint {
    std::int64_t line = 0;
    std::size_t column = 0;

    auto operator<=>(const CellPoint&) const = default;
};

// Both ends included, start not after end.
struct SelectionRange {
    CellPoint start;
    CellPoint end;

    bool operator==(const SelectionRange&) const = default;
};

// The text between two cells (in either order, both included) as UTF-8: rows that wrapped
// join without a break, other rows end with "\n", trailing blanks of each row are dropped,
// a wide character counts once whichever of its two cells is touched, and combining marks
// follow their base. Positions outside the screen and history are clamped to it.
std::string selection_text(const Terminal& terminal, CellPoint from, CellPoint to);

// The word around a cell: the longest run of word characters (letters, digits and
// "-_.,/~:@%+#?&=" that appear in paths and addresses), or of the same blank or other
// character, extended across wrapped rows.
SelectionRange word_at(const Terminal& terminal, CellPoint at);

// The whole logical line around a cell: every row joined to it by wrapping.
SelectionRange line_at(const Terminal& terminal, CellPoint at);

}  // namespace remote::vt
