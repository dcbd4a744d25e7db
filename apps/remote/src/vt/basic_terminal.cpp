#include "vt/basic_terminal.hpp"

namespace remote::vt {

namespace {

ScreenCell shared_cell(const Cell& cell) {
    ScreenCell out;
    out.ch = cell.character;
    if (const auto index = cell.color.palette_index()) {
        out.fg = Color::palette(*index);
    }
    out.attrs = cell.bold ? attr::kBold : 0;
    return out;
}

}  // namespace

BasicTerminal::BasicTerminal(std::uint16_t columns, std::uint16_t rows)
    : screen_(columns, rows), rows_(screen_.row_count()) {}

void BasicTerminal::feed(std::span<const std::uint8_t> bytes) {
    screen_.feed(bytes);
    stale_ = true;
}

void BasicTerminal::refresh() const {
    const TerminalRows rows = screen_.rows();
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const std::span<const Cell> cells = rows[r];
        ScreenRow& row = rows_[r];
        bool same = row.cells.size() == cells.size();
        for (std::size_t c = 0; same && c < cells.size(); ++c) {
            same = row.cells[c] == shared_cell(cells[c]);
        }
        if (same) {
            continue;
        }
        row.cells.resize(cells.size());
        for (std::size_t c = 0; c < cells.size(); ++c) {
            row.cells[c] = shared_cell(cells[c]);
        }
        row.version = next_version_++;
    }
    stale_ = false;
}

const ScreenRow& BasicTerminal::row(std::size_t index) const {
    if (stale_) {
        refresh();
    }
    return rows_[index];
}

CursorState BasicTerminal::cursor() const {
    const CursorPosition at = screen_.cursor();
    CursorState state;
    state.column = at.column;
    state.row = at.row;
    return state;
}

}  // namespace remote::vt
