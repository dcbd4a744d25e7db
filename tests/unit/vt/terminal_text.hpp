#pragma once
// Helpers that show a full terminal as text and feed it in pieces, so that tests compare grids
// at a glance and check that no cut of the stream changes the result.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen_text.hpp"
#include "vt/terminal.hpp"
#include "vt/xterm_terminal.hpp"

namespace remote::test {

// A row as UTF-8: wide characters once, combining marks after their base, trailing blanks
// removed.
inline std::string row_text(const vt::ScreenRow& row) {
    std::string out;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
        const vt::ScreenCell& cell = row.cells[c];
        if (cell.width == 0) {
            continue;
        }
        append_utf8(out, cell.ch);
        for (const vt::CombiningMark& m : row.marks_at(c)) {
            append_utf8(out, m.mark);
        }
    }
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

// The screen's rows top to bottom, with trailing blank rows dropped.
inline std::vector<std::string> screen_text(const vt::Terminal& terminal) {
    std::vector<std::string> rows;
    for (std::size_t r = 0; r < terminal.row_count(); ++r) {
        rows.push_back(row_text(terminal.row(r)));
    }
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
    }
    return rows;
}

// The scrollback oldest first.
inline std::vector<std::string> history_text(const vt::Terminal& terminal) {
    std::vector<std::string> rows;
    for (std::size_t age = terminal.scrollback_size(); age-- > 0;) {
        rows.push_back(row_text(terminal.scrollback_row(age)));
    }
    return rows;
}

inline void feed_bytewise(vt::Terminal& terminal, std::string_view bytes) {
    for (char c : bytes) {
        terminal.feed(std::string_view(&c, 1));
    }
}

// Everything a view or the replies could show of a terminal, for comparing two runs.
inline std::string state_dump(vt::Terminal& terminal) {
    std::string out;
    for (std::size_t r = 0; r < terminal.row_count(); ++r) {
        const vt::ScreenRow& row = terminal.row(r);
        for (const vt::ScreenCell& c : row.cells) {
            out += std::to_string(c.ch) + ',' + std::to_string(c.fg.bits()) + ',' +
                   std::to_string(c.bg.bits()) + ',' + std::to_string(c.attrs) + ',' +
                   std::to_string(c.width) + ' ';
        }
        for (const vt::CombiningMark& m : row.marks) {
            out += "m" + std::to_string(m.column) + ':' + std::to_string(m.mark) + ' ';
        }
        out += row.wrapped ? "W\n" : "\n";
    }
    const vt::CursorState cursor = terminal.cursor();
    out += "cursor " + std::to_string(cursor.column) + ',' + std::to_string(cursor.row) + ' ' +
           std::to_string(cursor.visible) + std::to_string(static_cast<int>(cursor.shape)) +
           std::to_string(cursor.blinking) + '\n';
    for (const std::string& row : history_text(terminal)) {
        out += "history " + row + '\n';
    }
    out += "title " + std::string(terminal.title()) + '\n';
    out += "replies " + terminal.take_replies() + '\n';
    const vt::Modes m = terminal.modes();
    out += "modes " + std::to_string(m.application_cursor) + std::to_string(m.application_keypad) +
           std::to_string(m.bracketed_paste) + std::to_string(m.focus_reporting) +
           std::to_string(static_cast<int>(m.mouse)) +
           std::to_string(static_cast<int>(m.mouse_encoding)) + std::to_string(m.alternate_screen) +
           std::to_string(m.reverse_video) + '\n';
    return out;
}

}  // namespace remote::test
