#pragma once
// Helpers that show a terminal screen as text, so that tests can compare grids at a glance.

#include <string>
#include <vector>

#include "vt/terminal_screen.hpp"
#include "vt/utf8_encoder.hpp"

namespace remote::test {

using vt::append_utf8;

// One row as UTF-8 with trailing blanks removed.
inline std::string row_text(const TerminalScreen& screen, std::size_t row) {
    std::string out;
    for (const Cell& cell : screen.rows()[row]) {
        append_utf8(out, cell.character);
    }
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

inline std::vector<std::string> grid_text(const TerminalScreen& screen) {
    std::vector<std::string> rows;
    for (std::size_t r = 0; r < screen.row_count(); ++r) {
        rows.push_back(row_text(screen, r));
    }
    return rows;
}

}  // namespace remote::test
