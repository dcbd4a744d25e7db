#pragma once
// What the terminal view remembers between events: how far it looks back into the scrollback,
// the selected cells, a selection drag in progress, the last click (to count double and triple
// clicks) and a button the program was told about. A plain value; a new session starts with a
// default one.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "vt/report_encoding.hpp"
#include "vt/selection.hpp"

namespace remote {

// What a selection drag extends by: cells (one click), words (two) or whole lines (three).
enum class SelectUnit : std::uint8_t { Cell, Word, Line };

struct TerminalViewState {
    // Rows the view shows above the live screen; 0 follows the output.
    std::size_t scroll = 0;
    // The terminal's scrolled_out() when the view last looked: its growth shifts the history
    // position and the selection so that they stay on the same text.
    std::uint64_t scrolled_out = 0;
    // Wheel movement smaller than one notch (touchpads), kept for the next event.
    double wheel_rest = 0.0;
    std::optional<vt::SelectionRange> selection;

    struct Drag {
        vt::CellPoint anchor;
        SelectUnit unit = SelectUnit::Cell;
    };
    std::optional<Drag> drag;

    struct Click {
        vt::CellPoint at;
        std::chrono::milliseconds time{0};
        int count = 0;
    };
    std::optional<Click> last_click;

    // The button whose press went to the program: its motion and release go there too.
    std::optional<vt::MouseButton> reported;
};

}  // namespace remote
