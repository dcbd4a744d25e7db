#include "vt/xterm_terminal.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "vt/char_width.hpp"
#include "vt/dec_graphics.hpp"
#include "vt/sgr.hpp"

namespace remote::vt {

namespace {

std::size_t at_least_one(std::uint16_t n) {
    return n == 0 ? 1 : n;
}

// A count argument: missing or 0 means 1.
std::size_t count_argument(const CsiParams& params, std::size_t i) {
    const std::uint16_t n = params.first(i);
    return n == 0 ? 1 : n;
}

// The private marker of a control sequence ('?', '>', '<' or '='), or 0.
std::uint8_t marker(const CsiSequence& s) {
    const auto bytes = s.intermediates.bytes();
    return !bytes.empty() && bytes[0] >= 0x3C && bytes[0] <= 0x3F ? bytes[0] : 0;
}

// The one intermediate byte (0x20 to 0x2F) after the parameters, or 0 when there is none.
std::uint8_t intermediate(const CsiSequence& s) {
    for (std::uint8_t b : s.intermediates.bytes()) {
        if (b >= 0x20 && b <= 0x2F) {
            return b;
        }
    }
    return 0;
}

void erase_marks(ScreenRow& row, std::size_t from, std::size_t to) {
    if (row.marks.empty()) {
        return;
    }
    std::erase_if(row.marks,
                  [&](const CombiningMark& m) { return m.column >= from && m.column < to; });
}

void append_number(std::string& out, std::size_t n) {
    out += std::to_string(n);
}

// "rgb:RRRR/GGGG/BBBB" as X11 colour queries answer.
std::string x11_colour(Rgb c) {
    char text[32];
    std::snprintf(text, sizeof text, "rgb:%02x%02x/%02x%02x/%02x%02x", c.r, c.r, c.g, c.g, c.b,
                  c.b);
    return text;
}

}  // namespace

XtermTerminal::XtermTerminal(std::uint16_t columns, std::uint16_t rows, std::size_t scrollback_rows)
    : columns_(at_least_one(columns)), rows_(at_least_one(rows)), scrollback_(scrollback_rows) {
    for (auto* grid : {&primary_, &alternate_}) {
        std::vector<ScreenRow> lines(rows_);
        for (ScreenRow& line : lines) {
            line.cells.assign(columns_, ScreenCell{});
            line.version = next_version_++;
        }
        grid->assign(std::move(lines));
    }
    scroll_bottom_ = rows_ - 1;
    reset_tab_stops();
}

void XtermTerminal::feed(std::span<const std::uint8_t> bytes) {
    parser_.feed(bytes.data(), bytes.size(), *this);
}

CursorState XtermTerminal::cursor() const {
    return {column_, row_, cursor_visible_, cursor_shape_, cursor_blinking_};
}

std::string XtermTerminal::take_replies() {
    return std::exchange(replies_, std::string());
}

void XtermTerminal::set_default_colors(Rgb foreground, Rgb background) {
    default_fg_ = foreground;
    default_bg_ = background;
}

ScreenRow& XtermTerminal::touch(std::size_t row) {
    ScreenRow& r = grid()[row];
    r.version = next_version_++;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Printing

void XtermTerminal::print_ascii(const std::uint8_t* bytes, std::size_t count) {
    if (graphics_sets_[shift_] || insert_mode_) {
        for (std::size_t i = 0; i < count; ++i) {
            print(bytes[i]);
        }
        return;
    }
    ScreenCell pen_cell;
    pen_cell.fg = pen_.fg;
    pen_cell.bg = pen_.bg;
    pen_cell.attrs = pen_.attrs;
    while (count != 0) {
        if (wrap_pending_) {
            grid()[row_].wrapped = true;
            column_ = 0;
            wrap_pending_ = false;
            line_feed();
        }
        const std::size_t fit = std::min(count, columns_ - column_);
        ScreenRow& row = touch(row_);
        ScreenCell* out = row.cells.data() + column_;
        // A wide character loses its other half when one half is overwritten.
        if (out[0].width == 0 && column_ > 0) {
            out[-1] = blank_cell(out[-1].bg);
        }
        if (out[fit - 1].width == 2 && column_ + fit < columns_) {
            out[fit] = blank_cell(out[fit].bg);
        }
        for (std::size_t i = 0; i < fit; ++i) {
            pen_cell.ch = bytes[i];
            out[i] = pen_cell;
        }
        erase_marks(row, column_, column_ + fit);
        last_printed_ = bytes[fit - 1];
        bytes += fit;
        count -= fit;
        if (column_ + fit < columns_) {
            column_ += fit;
            continue;
        }
        column_ = columns_ - 1;
        if (autowrap_) {
            wrap_pending_ = true;
        } else if (count != 0) {
            // Without wrapping, the rest of the run overwrites the last column in turn.
            out[fit - 1].ch = bytes[count - 1];
            last_printed_ = bytes[count - 1];
            count = 0;
        }
    }
}

void XtermTerminal::print(char32_t c) {
    if (graphics_sets_[shift_]) {
        c = dec_graphics(c);
    }
    const int width = char_width(c);
    if (width == 0) {
        add_combining(c);
        return;
    }
    put_wide(c, columns_ < 2 ? 1 : width);
}

void XtermTerminal::put_wide(char32_t c, int width) {
    const auto w = static_cast<std::size_t>(width);
    if (wrap_pending_ || (w == 2 && column_ + 1 >= columns_ && autowrap_)) {
        if (autowrap_) {
            grid()[row_].wrapped = true;
            column_ = 0;
            line_feed();
        }
        wrap_pending_ = false;
    }
    if (column_ + w > columns_) {
        column_ = columns_ - w;  // no autowrap: the wide character takes the last two columns
    }
    ScreenRow& row = touch(row_);
    if (insert_mode_) {
        insert_cells(w);
    }
    ScreenCell* cells = row.cells.data();
    // Halves of wide characters that this character partly covers are blanked.
    if (cells[column_].width == 0 && column_ > 0) {
        cells[column_ - 1] = blank_cell(cells[column_ - 1].bg);
    }
    const std::size_t last = column_ + w - 1;
    if (cells[last].width == 2 && last + 1 < columns_) {
        cells[last + 1] = blank_cell(cells[last + 1].bg);
    }
    erase_marks(row, column_, column_ + w);
    ScreenCell cell;
    cell.ch = c;
    cell.fg = pen_.fg;
    cell.bg = pen_.bg;
    cell.attrs = pen_.attrs;
    cell.width = static_cast<std::uint8_t>(w);
    cells[column_] = cell;
    if (w == 2) {
        cell.ch = 0;
        cell.width = 0;
        cells[column_ + 1] = cell;
    }
    last_printed_ = c;
    if (column_ + w < columns_) {
        column_ += w;
    } else {
        column_ = columns_ - 1;
        wrap_pending_ = autowrap_;
    }
}

void XtermTerminal::add_combining(char32_t mark) {
    // The mark belongs to the character just printed: the one left of the cursor, or under it
    // when the last column was written.
    std::size_t column = column_;
    if (!wrap_pending_) {
        if (column == 0) {
            return;  // nothing to combine with
        }
        --column;
    }
    ScreenRow& row = touch(row_);
    if (row.cells[column].width == 0 && column > 0) {
        --column;
    }
    const auto at =
        std::upper_bound(row.marks.begin(), row.marks.end(), column,
                         [](std::size_t c, const CombiningMark& m) { return c < m.column; });
    row.marks.insert(at, CombiningMark{static_cast<std::uint16_t>(column), mark});
}

void XtermTerminal::repeat_last(std::size_t count) {
    if (last_printed_ == 0) {
        return;
    }
    count = std::min(count, columns_ * rows_);  // more would only overwrite the same cells
    const char32_t c = last_printed_;
    const int width = char_width(c);
    for (std::size_t i = 0; i < count; ++i) {
        put_wide(c, columns_ < 2 ? 1 : std::max(width, 1));
    }
}

// ---------------------------------------------------------------------------------------------
// Controls and scrolling

void XtermTerminal::execute(char32_t code) {
    switch (code) {
        case 0x07:  // BEL
            ++bells_;
            break;
        case 0x08:  // BS
            if (wrap_pending_) {
                wrap_pending_ = false;
            }
            if (column_ > 0) {
                --column_;
            }
            break;
        case 0x09:  // HT
            tab_forward(1);
            break;
        case 0x0A:  // LF
        case 0x0B:  // VT
        case 0x0C:  // FF
            line_feed();
            if (newline_mode_) {
                carriage_return();
            }
            break;
        case 0x0D:  // CR
            carriage_return();
            break;
        case 0x0E:  // SO
            shift_ = 1;
            break;
        case 0x0F:  // SI
            shift_ = 0;
            break;
        case 0x84:  // IND
            line_feed();
            break;
        case 0x85:  // NEL
            carriage_return();
            line_feed();
            break;
        case 0x88:  // HTS
            tab_stops_[column_] = true;
            break;
        case 0x8D:  // RI
            reverse_index();
            break;
        default:
            break;
    }
}

void XtermTerminal::carriage_return() {
    column_ = 0;
    wrap_pending_ = false;
}

void XtermTerminal::line_feed() {
    wrap_pending_ = false;
    if (row_ == scroll_bottom_) {
        scroll_up(scroll_top_, scroll_bottom_, 1);
    } else if (row_ + 1 < rows_) {
        ++row_;
    }
}

void XtermTerminal::reverse_index() {
    wrap_pending_ = false;
    if (row_ == scroll_top_) {
        scroll_down(scroll_top_, scroll_bottom_, 1);
    } else if (row_ > 0) {
        --row_;
    }
}

void XtermTerminal::scroll_up(std::size_t top, std::size_t bottom, std::size_t count) {
    auto& rows = grid();
    const std::size_t height = bottom - top + 1;
    count = std::min(count, height);
    // Rows leaving the top of the primary screen are kept in the scrollback.
    if (top == 0 && !alternate_active_) {
        for (std::size_t i = 0; i < count; ++i) {
            scrollback_.push(rows[i]);
        }
    }
    rows.rotate(top, top + count, bottom + 1);
    for (std::size_t r = bottom + 1 - count; r <= bottom; ++r) {
        erase_cells(r, 0, columns_);
        rows[r].wrapped = false;
    }
}

void XtermTerminal::scroll_down(std::size_t top, std::size_t bottom, std::size_t count) {
    auto& rows = grid();
    const std::size_t height = bottom - top + 1;
    count = std::min(count, height);
    rows.rotate(top, bottom + 1 - count, bottom + 1);
    for (std::size_t r = top; r < top + count; ++r) {
        erase_cells(r, 0, columns_);
        rows[r].wrapped = false;
    }
}

void XtermTerminal::move_to(std::size_t column, std::size_t row) {
    column_ = std::min(column, columns_ - 1);
    row_ = std::min(row, rows_ - 1);
    wrap_pending_ = false;
}

void XtermTerminal::move_to_origin_relative(std::size_t column, std::size_t row) {
    if (origin_mode_) {
        move_to(column, std::min(scroll_top_ + row, scroll_bottom_));
    } else {
        move_to(column, row);
    }
}

void XtermTerminal::tab_forward(std::size_t count) {
    wrap_pending_ = false;
    while (count-- > 0 && column_ + 1 < columns_) {
        do {
            ++column_;
        } while (column_ + 1 < columns_ && !tab_stops_[column_]);
    }
}

void XtermTerminal::tab_backward(std::size_t count) {
    wrap_pending_ = false;
    while (count-- > 0 && column_ > 0) {
        do {
            --column_;
        } while (column_ > 0 && !tab_stops_[column_]);
    }
}

void XtermTerminal::reset_tab_stops() {
    tab_stops_.assign(columns_, false);
    for (std::size_t c = 8; c < columns_; c += 8) {
        tab_stops_[c] = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Erasing and editing

void XtermTerminal::erase_cells(std::size_t row, std::size_t from, std::size_t to) {
    to = std::min(to, columns_);
    if (from >= to) {
        return;
    }
    ScreenRow& r = touch(row);
    ScreenCell* cells = r.cells.data();
    if (cells[from].width == 0 && from > 0) {
        cells[from - 1] = blank_cell(cells[from - 1].bg);
    }
    if (cells[to - 1].width == 2 && to < columns_) {
        cells[to] = blank_cell(cells[to].bg);
    }
    std::fill(cells + from, cells + to, blank_cell(pen_.bg));
    erase_marks(r, from, to);
}

void XtermTerminal::erase_in_display(std::uint16_t mode) {
    switch (mode) {
        case 0:
            erase_cells(row_, column_, columns_);
            grid()[row_].wrapped = false;
            for (std::size_t r = row_ + 1; r < rows_; ++r) {
                erase_cells(r, 0, columns_);
                grid()[r].wrapped = false;
            }
            break;
        case 1:
            for (std::size_t r = 0; r < row_; ++r) {
                erase_cells(r, 0, columns_);
                grid()[r].wrapped = false;
            }
            erase_cells(row_, 0, column_ + 1);
            break;
        case 2:
            for (std::size_t r = 0; r < rows_; ++r) {
                erase_cells(r, 0, columns_);
                grid()[r].wrapped = false;
            }
            break;
        case 3:
            // xterm's "erase saved lines": the scrollback goes, the screen stays.
            scrollback_.clear();
            break;
        default:
            break;
    }
}

void XtermTerminal::erase_in_line(std::uint16_t mode) {
    switch (mode) {
        case 0:
            erase_cells(row_, column_, columns_);
            grid()[row_].wrapped = false;
            break;
        case 1:
            erase_cells(row_, 0, column_ + 1);
            break;
        case 2:
            erase_cells(row_, 0, columns_);
            grid()[row_].wrapped = false;
            break;
        default:
            break;
    }
}

void XtermTerminal::insert_cells(std::size_t count) {
    ScreenRow& row = touch(row_);
    count = std::min(count, columns_ - column_);
    auto* cells = row.cells.data();
    // A wide character cut by the shift loses its halves.
    if (cells[column_].width == 0 && column_ > 0) {
        cells[column_ - 1] = blank_cell(cells[column_ - 1].bg);
        cells[column_] = blank_cell(cells[column_].bg);
    }
    std::move_backward(cells + column_, cells + columns_ - count, cells + columns_);
    std::fill(cells + column_, cells + column_ + count, blank_cell(pen_.bg));
    if (cells[columns_ - 1].width == 2) {
        cells[columns_ - 1] = blank_cell(cells[columns_ - 1].bg);
    }
    std::vector<CombiningMark> kept;
    for (CombiningMark m : row.marks) {
        if (m.column < column_) {
            kept.push_back(m);
        } else if (m.column + count < columns_) {
            m.column = static_cast<std::uint16_t>(m.column + count);
            kept.push_back(m);
        }
    }
    row.marks = std::move(kept);
}

void XtermTerminal::delete_cells(std::size_t count) {
    ScreenRow& row = touch(row_);
    count = std::min(count, columns_ - column_);
    auto* cells = row.cells.data();
    if (cells[column_].width == 0 && column_ > 0) {
        cells[column_ - 1] = blank_cell(cells[column_ - 1].bg);
    }
    std::move(cells + column_ + count, cells + columns_, cells + column_);
    std::fill(cells + columns_ - count, cells + columns_, blank_cell(pen_.bg));
    if (cells[column_].width == 0) {
        cells[column_] = blank_cell(cells[column_].bg);
    }
    std::vector<CombiningMark> kept;
    for (CombiningMark m : row.marks) {
        if (m.column < column_) {
            kept.push_back(m);
        } else if (m.column >= column_ + count) {
            m.column = static_cast<std::uint16_t>(m.column - count);
            kept.push_back(m);
        }
    }
    row.marks = std::move(kept);
}

void XtermTerminal::insert_lines(std::size_t count) {
    if (row_ < scroll_top_ || row_ > scroll_bottom_) {
        return;
    }
    scroll_down(row_, scroll_bottom_, count);
    carriage_return();
}

void XtermTerminal::delete_lines(std::size_t count) {
    if (row_ < scroll_top_ || row_ > scroll_bottom_) {
        return;
    }
    // Deleted lines are gone: they did not scroll off the top of the screen.
    auto& rows = grid();
    const std::size_t height = scroll_bottom_ - row_ + 1;
    count = std::min(count, height);
    rows.rotate(row_, row_ + count, scroll_bottom_ + 1);
    for (std::size_t r = scroll_bottom_ + 1 - count; r <= scroll_bottom_; ++r) {
        erase_cells(r, 0, columns_);
        rows[r].wrapped = false;
    }
    carriage_return();
}

// ---------------------------------------------------------------------------------------------
// Control sequences

void XtermTerminal::csi_dispatch(const CsiSequence& s) {
    const CsiParams& p = s.params;
    const std::uint8_t mark = marker(s);
    const std::uint8_t inter = intermediate(s);
    if (mark == 0 && inter == 0) {
        switch (s.final_byte) {
            case '@':
                return insert_cells(count_argument(p, 0));
            case 'A': {
                const std::size_t limit = row_ >= scroll_top_ ? scroll_top_ : 0;
                return move_to(column_, row_ - std::min(row_ - limit, count_argument(p, 0)));
            }
            case 'B':
            case 'e': {
                const std::size_t limit = row_ <= scroll_bottom_ ? scroll_bottom_ : rows_ - 1;
                return move_to(column_, std::min(row_ + count_argument(p, 0), limit));
            }
            case 'C':
            case 'a':
                return move_to(column_ + count_argument(p, 0), row_);
            case 'D':
                return move_to(column_ - std::min(column_, count_argument(p, 0)), row_);
            case 'E': {
                const std::size_t limit = row_ <= scroll_bottom_ ? scroll_bottom_ : rows_ - 1;
                return move_to(0, std::min(row_ + count_argument(p, 0), limit));
            }
            case 'F': {
                const std::size_t limit = row_ >= scroll_top_ ? scroll_top_ : 0;
                return move_to(0, row_ - std::min(row_ - limit, count_argument(p, 0)));
            }
            case 'G':
            case '`':
                return move_to(count_argument(p, 0) - 1, row_);
            case 'H':
            case 'f':
                return move_to_origin_relative(count_argument(p, 1) - 1, count_argument(p, 0) - 1);
            case 'I':
                return tab_forward(count_argument(p, 0));
            case 'J':
                return erase_in_display(p.first(0));
            case 'K':
                return erase_in_line(p.first(0));
            case 'L':
                return insert_lines(count_argument(p, 0));
            case 'M':
                return delete_lines(count_argument(p, 0));
            case 'P':
                return delete_cells(count_argument(p, 0));
            case 'S':
                return scroll_up(scroll_top_, scroll_bottom_, count_argument(p, 0));
            case 'T':
                return scroll_down(scroll_top_, scroll_bottom_, count_argument(p, 0));
            case 'X': {
                wrap_pending_ = false;
                return erase_cells(row_, column_, column_ + count_argument(p, 0));
            }
            case 'Z':
                return tab_backward(count_argument(p, 0));
            case 'b':
                return repeat_last(count_argument(p, 0));
            case 'c':
                return device_attributes(s);
            case 'd':
                return move_to_origin_relative(column_, count_argument(p, 0) - 1);
            case 'g':
                if (p.first(0) == 0) {
                    tab_stops_[column_] = false;
                } else if (p.first(0) == 3) {
                    std::fill(tab_stops_.begin(), tab_stops_.end(), false);
                }
                return;
            case 'h':
                return set_mode(s, true);
            case 'l':
                return set_mode(s, false);
            case 'm':
                return apply_sgr(p, pen_);
            case 'n':
                return device_status(s);
            case 'r':
                return set_scroll_region(p.first(0), p.first(1));
            case 's':
                return save_cursor();
            case 'u':
                return restore_cursor();
            default:
                return;
        }
    }
    if (mark == '?' && inter == 0) {
        switch (s.final_byte) {
            case 'h':
                return set_mode(s, true);
            case 'l':
                return set_mode(s, false);
            case 'n':
                return device_status(s);
            case 'J':  // selective erase: nothing is protected, so it is a plain erase
                return erase_in_display(p.first(0));
            case 'K':
                return erase_in_line(p.first(0));
            default:
                return;
        }
    }
    if (mark == '>' && inter == 0 && s.final_byte == 'c') {
        return device_attributes(s);
    }
    if (inter == '$' && s.final_byte == 'p' && (mark == 0 || mark == '?')) {
        return report_mode(s);
    }
    if (mark == 0 && inter == ' ' && s.final_byte == 'q') {
        return set_cursor_style(p.first(0));
    }
    if (mark == 0 && inter == '!' && s.final_byte == 'p') {
        return soft_reset();
    }
}

void XtermTerminal::set_scroll_region(std::uint16_t top, std::uint16_t bottom) {
    const std::size_t t = top == 0 ? 0 : top - 1u;
    const std::size_t b = bottom == 0 ? rows_ - 1 : std::min<std::size_t>(bottom - 1u, rows_ - 1);
    if (t >= b) {
        return;  // a region needs at least two rows
    }
    scroll_top_ = t;
    scroll_bottom_ = b;
    move_to_origin_relative(0, 0);
}

void XtermTerminal::set_cursor_style(std::uint16_t style) {
    switch (style) {
        case 0:
        case 1:
            cursor_shape_ = CursorShape::Block;
            cursor_blinking_ = true;
            break;
        case 2:
            cursor_shape_ = CursorShape::Block;
            cursor_blinking_ = false;
            break;
        case 3:
            cursor_shape_ = CursorShape::Underline;
            cursor_blinking_ = true;
            break;
        case 4:
            cursor_shape_ = CursorShape::Underline;
            cursor_blinking_ = false;
            break;
        case 5:
            cursor_shape_ = CursorShape::Bar;
            cursor_blinking_ = true;
            break;
        case 6:
            cursor_shape_ = CursorShape::Bar;
            cursor_blinking_ = false;
            break;
        default:
            break;
    }
}

void XtermTerminal::device_status(const CsiSequence& s) {
    const bool dec = marker(s) == '?';
    switch (s.params.first(0)) {
        case 5:
            replies_ += "\x1b[0n";
            break;
        case 6: {
            const std::size_t row = origin_mode_ ? row_ - scroll_top_ : row_;
            replies_ += dec ? "\x1b[?" : "\x1b[";
            append_number(replies_, row + 1);
            replies_ += ';';
            append_number(replies_, column_ + 1);
            replies_ += 'R';
            break;
        }
        default:
            break;
    }
}

void XtermTerminal::device_attributes(const CsiSequence& s) {
    if (s.params.first(0) != 0) {
        return;
    }
    if (marker(s) == '>') {
        replies_ += "\x1b[>1;10;0c";  // a VT220, firmware 10
    } else {
        replies_ += "\x1b[?62;22c";  // a VT220 with ANSI colour
    }
}

// ---------------------------------------------------------------------------------------------
// Modes

namespace {

// 1 set, 2 reset, 0 not recognised: DECRPM's answers.
int mode_answer(std::optional<bool> state) {
    if (!state) {
        return 0;
    }
    return *state ? 1 : 2;
}

}  // namespace

void XtermTerminal::set_mode(const CsiSequence& s, bool on) {
    const bool dec = marker(s) == '?';
    for (std::size_t i = 0; i < s.params.size(); ++i) {
        const std::uint16_t mode = s.params.first(i);
        if (dec) {
            set_private_mode(mode, on);
        } else if (mode == 4) {
            insert_mode_ = on;
        } else if (mode == 20) {
            newline_mode_ = on;
        }
    }
}

void XtermTerminal::set_private_mode(std::uint16_t mode, bool on) {
    const auto mouse = [&](MouseTracking tracking) {
        if (on) {
            modes_.mouse = tracking;
        } else if (modes_.mouse == tracking) {
            modes_.mouse = MouseTracking::Off;
        }
    };
    switch (mode) {
        case 1:
            modes_.application_cursor = on;
            break;
        case 5:
            if (modes_.reverse_video != on) {
                modes_.reverse_video = on;
                for (std::size_t r = 0; r < rows_; ++r) {
                    touch(r);  // every row draws differently now
                }
            }
            break;
        case 6:
            origin_mode_ = on;
            move_to_origin_relative(0, 0);
            break;
        case 7:
            autowrap_ = on;
            if (!on) {
                wrap_pending_ = false;
            }
            break;
        case 12:
            cursor_blinking_ = on;
            break;
        case 25:
            cursor_visible_ = on;
            break;
        case 47:
            return on ? enter_alternate(false, false) : leave_alternate(false);
        case 1047:
            return on ? enter_alternate(false, false) : leave_alternate(false, true);
        case 1048:
            return on ? save_cursor() : restore_cursor();
        case 1049:
            return on ? enter_alternate(true, true) : leave_alternate(true);
        case 1000:
            return mouse(MouseTracking::Clicks);
        case 1002:
            return mouse(MouseTracking::Drags);
        case 1003:
            return mouse(MouseTracking::Motion);
        case 1004:
            modes_.focus_reporting = on;
            break;
        case 1006:
            modes_.mouse_encoding = on ? MouseEncoding::Sgr : MouseEncoding::Default;
            break;
        case 2004:
            modes_.bracketed_paste = on;
            break;
        default:
            break;
    }
}

void XtermTerminal::report_mode(const CsiSequence& s) {
    const bool dec = marker(s) == '?';
    const std::uint16_t mode = s.params.first(0);
    std::optional<bool> state;
    if (dec) {
        switch (mode) {
            case 1:
                state = modes_.application_cursor;
                break;
            case 5:
                state = modes_.reverse_video;
                break;
            case 6:
                state = origin_mode_;
                break;
            case 7:
                state = autowrap_;
                break;
            case 12:
                state = cursor_blinking_;
                break;
            case 25:
                state = cursor_visible_;
                break;
            case 47:
            case 1047:
            case 1049:
                state = alternate_active_;
                break;
            case 1000:
                state = modes_.mouse == MouseTracking::Clicks;
                break;
            case 1002:
                state = modes_.mouse == MouseTracking::Drags;
                break;
            case 1003:
                state = modes_.mouse == MouseTracking::Motion;
                break;
            case 1004:
                state = modes_.focus_reporting;
                break;
            case 1006:
                state = modes_.mouse_encoding == MouseEncoding::Sgr;
                break;
            case 2004:
                state = modes_.bracketed_paste;
                break;
            default:
                break;
        }
    } else if (mode == 4) {
        state = insert_mode_;
    } else if (mode == 20) {
        state = newline_mode_;
    }
    replies_ += dec ? "\x1b[?" : "\x1b[";
    append_number(replies_, mode);
    replies_ += ';';
    append_number(replies_, static_cast<std::size_t>(mode_answer(state)));
    replies_ += "$y";
}

// ---------------------------------------------------------------------------------------------
// Saved cursor, alternate screen, resets

void XtermTerminal::save_cursor() {
    SavedCursor& saved = alternate_active_ ? saved_alternate_ : saved_primary_;
    saved = SavedCursor{column_, row_, wrap_pending_, pen_, origin_mode_, graphics_sets_, shift_};
}

void XtermTerminal::restore_cursor() {
    const SavedCursor& saved = alternate_active_ ? saved_alternate_ : saved_primary_;
    column_ = std::min(saved.column, columns_ - 1);
    row_ = std::min(saved.row, rows_ - 1);
    wrap_pending_ = saved.wrap_pending && autowrap_;
    pen_ = saved.pen;
    origin_mode_ = saved.origin_mode;
    graphics_sets_ = saved.graphics_sets;
    shift_ = saved.shift;
}

void XtermTerminal::enter_alternate(bool clear, bool save) {
    if (save) {
        save_cursor();
    }
    if (alternate_active_) {
        return;
    }
    alternate_active_ = true;
    modes_.alternate_screen = true;
    for (std::size_t r = 0; r < rows_; ++r) {
        if (clear) {
            erase_cells(r, 0, columns_);
            alternate_[r].wrapped = false;
        } else {
            touch(r);  // the rows shown are other rows now
        }
    }
}

void XtermTerminal::leave_alternate(bool restore, bool clear) {
    if (alternate_active_) {
        if (clear) {
            for (std::size_t r = 0; r < rows_; ++r) {
                erase_cells(r, 0, columns_);
                alternate_[r].wrapped = false;
            }
        }
        alternate_active_ = false;
        modes_.alternate_screen = false;
    }
    if (restore) {
        restore_cursor();
    }
}

void XtermTerminal::soft_reset() {
    cursor_visible_ = true;
    insert_mode_ = false;
    origin_mode_ = false;
    autowrap_ = true;
    modes_.application_cursor = false;
    modes_.application_keypad = false;
    scroll_top_ = 0;
    scroll_bottom_ = rows_ - 1;
    pen_ = Style();
    graphics_sets_ = {};
    shift_ = 0;
    saved_primary_ = SavedCursor();
    saved_alternate_ = SavedCursor();
    wrap_pending_ = false;
}

void XtermTerminal::full_reset() {
    leave_alternate(false);
    soft_reset();
    modes_ = Modes();
    newline_mode_ = false;
    cursor_shape_ = CursorShape::Block;
    cursor_blinking_ = false;
    for (std::size_t r = 0; r < rows_; ++r) {
        erase_cells(r, 0, columns_);
        primary_[r].wrapped = false;
        alternate_[r].cells.assign(columns_, ScreenCell{});
        alternate_[r].marks.clear();
        alternate_[r].wrapped = false;
        alternate_[r].version = next_version_++;
    }
    reset_tab_stops();
    last_printed_ = 0;
    move_to(0, 0);
}

// ---------------------------------------------------------------------------------------------
// Escape sequences and operating-system commands

void XtermTerminal::esc_dispatch(const CsiIntermediates& intermediates, std::uint8_t final_byte) {
    const auto inter = intermediates.bytes();
    if (inter.empty()) {
        switch (final_byte) {
            case '7':
                return save_cursor();
            case '8':
                return restore_cursor();
            case 'D':
                return line_feed();
            case 'E':
                carriage_return();
                return line_feed();
            case 'H':
                tab_stops_[column_] = true;
                return;
            case 'M':
                return reverse_index();
            case 'c':
                return full_reset();
            case '=':
                modes_.application_keypad = true;
                return;
            case '>':
                modes_.application_keypad = false;
                return;
            default:
                return;
        }
    }
    if (inter.size() != 1) {
        return;
    }
    if (inter[0] == '(' || inter[0] == ')') {
        // G0 or G1: '0' is line drawing; every other set is read as ASCII.
        graphics_sets_[inter[0] == '(' ? 0 : 1] = final_byte == '0';
        return;
    }
    if (inter[0] == '#' && final_byte == '8') {
        // DECALN: the screen filled with 'E', for alignment.
        scroll_top_ = 0;
        scroll_bottom_ = rows_ - 1;
        for (std::size_t r = 0; r < rows_; ++r) {
            ScreenRow& row = touch(r);
            ScreenCell e;
            e.ch = U'E';
            row.cells.assign(columns_, e);
            row.marks.clear();
            row.wrapped = false;
        }
        move_to(0, 0);
    }
}

void XtermTerminal::osc_dispatch(std::string_view command, bool ended_by_bel) {
    const std::size_t semicolon = command.find(';');
    if (semicolon == std::string_view::npos) {
        return;
    }
    const std::string_view number = command.substr(0, semicolon);
    const std::string_view text = command.substr(semicolon + 1);
    if (number == "0" || number == "2") {
        // Control characters never reach the window title. (The parser already leaves C0
        // codes out of the command, and a C1 code ends it.)
        title_.clear();
        for (const char c : text) {
            const auto b = static_cast<unsigned char>(c);
            if (b >= 0x20 && b != 0x7F) {
                title_ += c;
            }
        }
        return;
    }
    if ((number == "10" || number == "11") && text == "?") {
        replies_ += "\x1b]";
        replies_ += number;
        replies_ += ';';
        replies_ += x11_colour(number == "10" ? default_fg_ : default_bg_);
        replies_ += ended_by_bel ? "\x07" : "\x1b\\";
    }
}

// ---------------------------------------------------------------------------------------------
// Resizing

void XtermTerminal::fit_width(ScreenRow& row) {
    if (row.cells.size() > columns_) {
        row.cells.resize(columns_);
        erase_marks(row, columns_, std::size_t(-1));
    } else if (row.cells.size() < columns_) {
        row.cells.resize(columns_, ScreenCell{});
    }
    // A wide character cut by the new right edge cannot be drawn by half.
    if (row.cells.back().width == 2) {
        row.cells.back() = blank_cell(row.cells.back().bg);
    }
    row.version = next_version_++;
}

namespace {

bool is_blank_row(const ScreenRow& row) {
    return row.marks.empty() && std::all_of(row.cells.begin(), row.cells.end(),
                                            [](const auto& c) { return c == ScreenCell{}; });
}

}  // namespace

std::ptrdiff_t XtermTerminal::fit_height(Grid& grid, std::size_t new_rows, std::size_t cursor_row,
                                         bool keep_history) {
    std::vector<ScreenRow> rows = grid.take();
    const std::ptrdiff_t shift = fit_height(rows, new_rows, cursor_row, keep_history);
    grid.assign(std::move(rows));
    return shift;
}

std::ptrdiff_t XtermTerminal::fit_height(std::vector<ScreenRow>& rows, std::size_t new_rows,
                                         std::size_t cursor_row, bool keep_history) {
    std::ptrdiff_t shift = 0;  // how far the rows moved down (negative: up)
    if (new_rows < rows.size()) {
        std::size_t remove = rows.size() - new_rows;
        // Blank rows under the cursor go first: nothing is lost with them.
        while (remove > 0 && rows.size() - 1 > cursor_row && is_blank_row(rows.back())) {
            rows.pop_back();
            --remove;
        }
        // Then rows above the cursor, into the history, so the cursor's row stays on screen.
        const std::size_t above = std::min(remove, cursor_row);
        for (std::size_t i = 0; i < above && keep_history; ++i) {
            scrollback_.push(rows[i]);
        }
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(above));
        shift = -static_cast<std::ptrdiff_t>(above);
        rows.resize(new_rows);  // what is left under the cursor has nowhere to go
        return shift;
    }
    const std::size_t grow = new_rows - rows.size();
    const std::size_t pulled = keep_history ? std::min(grow, scrollback_.size()) : 0;
    for (std::size_t i = 0; i < pulled; ++i) {
        ScreenRow row = scrollback_.pop_newest();
        fit_width(row);
        rows.insert(rows.begin(), std::move(row));
    }
    while (rows.size() < new_rows) {
        ScreenRow row;
        row.cells.assign(columns_, ScreenCell{});
        row.version = next_version_++;
        rows.push_back(std::move(row));
    }
    return static_cast<std::ptrdiff_t>(pulled);
}

void XtermTerminal::resize(std::uint16_t columns, std::uint16_t rows) {
    const std::size_t new_columns = at_least_one(columns);
    const std::size_t new_rows = at_least_one(rows);
    if (new_columns == columns_ && new_rows == rows_) {
        return;
    }
    if (new_columns != columns_) {
        const std::size_t old_columns = columns_;
        columns_ = new_columns;
        for (auto* grid : {&primary_, &alternate_}) {
            for (std::size_t r = 0; r < grid->size(); ++r) {
                fit_width((*grid)[r]);
            }
        }
        tab_stops_.resize(columns_, false);
        for (std::size_t c = (old_columns / 8 + 1) * 8; c < columns_; c += 8) {
            tab_stops_[c] = true;
        }
    }
    if (new_rows != rows_) {
        // The primary screen's cursor is the live one, or the one saved when the alternate
        // screen was entered.
        const std::size_t primary_cursor = alternate_active_ ? saved_primary_.row : row_;
        const std::ptrdiff_t primary_shift =
            fit_height(primary_, new_rows, std::min(primary_cursor, rows_ - 1), true);
        const std::ptrdiff_t alternate_shift =
            fit_height(alternate_, new_rows, alternate_active_ ? row_ : 0, false);
        const auto moved = [&](std::size_t row, std::ptrdiff_t shift) {
            const std::ptrdiff_t r = static_cast<std::ptrdiff_t>(row) + shift;
            return static_cast<std::size_t>(
                std::clamp<std::ptrdiff_t>(r, 0, static_cast<std::ptrdiff_t>(new_rows) - 1));
        };
        row_ = moved(row_, alternate_active_ ? alternate_shift : primary_shift);
        saved_primary_.row = moved(saved_primary_.row, primary_shift);
        saved_alternate_.row = moved(saved_alternate_.row, alternate_shift);
        rows_ = new_rows;
    }
    scroll_top_ = 0;
    scroll_bottom_ = rows_ - 1;
    column_ = std::min(column_, columns_ - 1);
    wrap_pending_ = false;
}

}  // namespace remote::vt
