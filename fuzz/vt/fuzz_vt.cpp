// Arbitrary bytes, fed whole and in arbitrary pieces, to a screen of arbitrary size. The screen
// must keep its shape, keep the cursor in range, store no control characters, and end the same
// however the input was cut. The same bytes go to the full terminal (with a small scrollback,
// so that it fills and turns over), whole, in pieces, and in pieces with resizes between them;
// it must keep the same invariants plus whole wide characters, sorted marks, readable history
// and selections, and a title without controls.
//
// Input layout: columns byte, rows byte, split seed byte, then the terminal bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include <string>

#include "vt/selection.hpp"
#include "vt/terminal_screen.hpp"
#include "vt/xterm_terminal.hpp"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "terminal screen invariant broken: %s\n", what);
    std::abort();
}

bool valid_cell(const remote::Cell& cell) {
    const char32_t c = cell.character;
    const bool scalar = c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    const bool control = c < 0x20 || (c >= 0x80 && c < 0xA0);
    const auto index = cell.color.palette_index();
    return scalar && !control && (!index || *index < 16);
}

void check(const remote::TerminalScreen& screen, std::size_t columns, std::size_t rows) {
    if (screen.columns() != columns || screen.row_count() != rows) {
        fail("size changed");
    }
    const auto cursor = screen.cursor();
    if (cursor.column > columns || cursor.row >= rows) {
        fail("cursor out of range");
    }
    std::size_t seen = 0;
    for (const auto row : screen.rows()) {
        if (row.size() != columns) {
            fail("row width");
        }
        for (const remote::Cell& cell : row) {
            if (!valid_cell(cell)) {
                fail("cell holds a control character or an invalid value");
            }
        }
        ++seen;
    }
    if (seen != rows) {
        fail("row count");
    }
}

bool same(const remote::TerminalScreen& a, const remote::TerminalScreen& b) {
    if (!(a.cursor() == b.cursor())) {
        return false;
    }
    for (std::size_t r = 0; r < a.row_count(); ++r) {
        const auto x = a.rows()[r];
        const auto y = b.rows()[r];
        for (std::size_t c = 0; c < x.size(); ++c) {
            if (!(x[c] == y[c])) {
                return false;
            }
        }
    }
    return true;
}

bool valid_char(char32_t c) {
    const bool scalar = c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    const bool control = c < 0x20 || (c >= 0x80 && c < 0xA0) || c == 0x7F;
    return scalar && !control;
}

void check_row(const remote::vt::ScreenRow& row, std::size_t columns, bool screen_row) {
    if (screen_row && row.cells.size() != columns) {
        fail("full terminal row width");
    }
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
        const remote::vt::ScreenCell& cell = row.cells[c];
        if (cell.width == 0) {
            if (c == 0 || row.cells[c - 1].width != 2 || cell.ch != 0) {
                fail("second half of a wide character without its first");
            }
        } else if (cell.width == 2) {
            if (c + 1 >= row.cells.size() || row.cells[c + 1].width != 0) {
                fail("first half of a wide character without its second");
            }
        } else if (cell.width != 1) {
            fail("cell width");
        }
        if (cell.width != 0 && !valid_char(cell.ch)) {
            fail("full terminal cell holds a control character or an invalid value");
        }
    }
    for (std::size_t i = 0; i < row.marks.size(); ++i) {
        if ((i > 0 && row.marks[i - 1].column > row.marks[i].column) ||
            (screen_row && row.marks[i].column >= columns)) {
            fail("combining marks out of order or range");
        }
    }
}

void check_terminal(const remote::vt::XtermTerminal& terminal) {
    const std::size_t columns = terminal.columns();
    const std::size_t rows = terminal.row_count();
    if (columns == 0 || rows == 0) {
        fail("empty full terminal");
    }
    const auto cursor = terminal.cursor();
    if (cursor.column >= columns || cursor.row >= rows) {
        fail("full terminal cursor out of range");
    }
    for (std::size_t r = 0; r < rows; ++r) {
        check_row(terminal.row(r), columns, true);
    }
    if (terminal.scrollback_size() > terminal.scrollback().capacity()) {
        fail("scrollback over its capacity");
    }
    for (std::size_t age = 0; age < terminal.scrollback_size(); ++age) {
        check_row(terminal.scrollback_row(age), columns, false);
    }
    for (const char c : terminal.title()) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            fail("control character in the title");
        }
    }
    // Selections over the whole history and screen must read without fault.
    const auto top = -static_cast<std::int64_t>(terminal.scrollback_size());
    (void)remote::vt::selection_text(terminal, {top, 0},
                                     {static_cast<std::int64_t>(rows) - 1, columns - 1});
    (void)remote::vt::word_at(terminal, {static_cast<std::int64_t>(cursor.row), cursor.column});
    (void)remote::vt::line_at(terminal, {top, 0});
}

std::string dump(remote::vt::XtermTerminal& terminal) {
    std::string out;
    for (std::size_t r = 0; r < terminal.row_count(); ++r) {
        const auto& row = terminal.row(r);
        out.append(reinterpret_cast<const char*>(row.cells.data()),
                   row.cells.size() * sizeof(remote::vt::ScreenCell));
        for (const auto& mark : row.marks) {  // field by field: the struct has padding
            out += std::to_string(mark.column) + ':' + std::to_string(mark.mark) + ' ';
        }
        out += row.wrapped ? 'w' : '.';
    }
    for (std::size_t age = 0; age < terminal.scrollback_size(); ++age) {
        const auto row = terminal.scrollback_row(age);
        out.append(reinterpret_cast<const char*>(row.cells.data()),
                   row.cells.size() * sizeof(remote::vt::ScreenCell));
        out += '|';
    }
    const auto cursor = terminal.cursor();
    out += std::to_string(cursor.column) + ',' + std::to_string(cursor.row) +
           (cursor.visible ? 'v' : 'h') + std::to_string(static_cast<int>(cursor.shape));
    out += std::string(terminal.title()) + '|' + terminal.take_replies();
    const auto m = terminal.modes();
    out += std::to_string(m.application_cursor) + std::to_string(m.application_keypad) +
           std::to_string(m.bracketed_paste) + std::to_string(m.focus_reporting) +
           std::to_string(static_cast<int>(m.mouse)) +
           std::to_string(static_cast<int>(m.mouse_encoding)) + std::to_string(m.alternate_screen) +
           std::to_string(m.reverse_video);
    return out;
}

std::uint32_t next(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A scrollback small enough that the fuzzer's inputs fill it and turn it over.
constexpr std::size_t kFuzzScrollback = 40;

void fuzz_full_terminal(std::uint16_t columns, std::uint16_t rows, std::uint32_t state,
                        std::span<const std::uint8_t> bytes) {
    remote::vt::XtermTerminal whole(columns, rows, kFuzzScrollback);
    whole.feed(bytes);
    check_terminal(whole);

    remote::vt::XtermTerminal pieces(columns, rows, kFuzzScrollback);
    remote::vt::XtermTerminal resized(columns, rows, kFuzzScrollback);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t n = std::min<std::size_t>(next(state) % 24, bytes.size() - at);
        pieces.feed(bytes.subspan(at, n));
        resized.feed(bytes.subspan(at, n));
        check_terminal(pieces);
        if (next(state) % 4 == 0) {
            resized.resize(static_cast<std::uint16_t>(next(state) % 97),
                           static_cast<std::uint16_t>(next(state) % 31));
            check_terminal(resized);
        }
        at += n;
    }
    check_terminal(resized);
    if (dump(whole) != dump(pieces)) {
        fail("feeding the full terminal in pieces gave a different state");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    // Small sizes (0 included, which is raised to 1) wrap and scroll often.
    const auto columns_arg = static_cast<std::uint16_t>(data[0] % 97);
    const auto rows_arg = static_cast<std::uint16_t>(data[1] % 31);
    const std::size_t columns = columns_arg == 0 ? 1 : columns_arg;
    const std::size_t rows = rows_arg == 0 ? 1 : rows_arg;
    std::uint32_t state = 0x9E3779B9u ^ data[2];
    const std::span<const std::uint8_t> bytes(data + 3, size - 3);

    remote::TerminalScreen whole(columns_arg, rows_arg);
    whole.feed(bytes);
    check(whole, columns, rows);

    remote::TerminalScreen pieces(columns_arg, rows_arg);
    std::size_t at = 0;
    while (at < bytes.size()) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const std::size_t n = std::min<std::size_t>(state % 24, bytes.size() - at);
        pieces.feed(bytes.subspan(at, n));
        check(pieces, columns, rows);
        at += n;
    }
    if (!same(whole, pieces)) {
        fail("feeding in pieces gave a different screen");
    }

    fuzz_full_terminal(columns_arg, rows_arg, 0x85EBCA6Bu ^ data[2], bytes);
    return 0;
}
