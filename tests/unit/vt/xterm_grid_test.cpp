// What the full terminal shows after a byte stream, family by family: printing and wrapping,
// cursor movement, scroll regions and origin mode, index / reverse index / next line, tab
// stops, erasing, inserting and deleting, repeat, save and restore. Each case is fed whole,
// byte by byte, and to libvterm, and all three must agree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal_text.hpp"
#include "vt/xterm_terminal.hpp"
#include "vterm_oracle.hpp"

namespace remote::vt {
namespace {

struct GridCase {
    const char* name;
    std::string input;
    std::vector<std::string> rows;  // top rows, trailing blanks removed; the rest are blank
    std::size_t column;
    std::size_t row;
    // libvterm 0.1 differs from xterm in a few places (it does not home the cursor for DECALN
    // or reset the column for IL / DL, keeps REP on one line, lacks CSI s / u, acts on an
    // invalid DECSTBM and restores an unsaved cursor with a black pen); there xterm is followed.
    bool compare_with_libvterm = true;
};

// Five full rows of a 10×5 screen to erase, scroll and edit in; the cursor ends at the last
// cell with a wrap pending.
const std::string kFilled = "abcdefghij\r\nklmnopqrst\r\nuvwxyz0123\r\nABCDEFGHIJ\r\nKLMNOPQRST";
const std::vector<std::string> kFilledRows = {"abcdefghij", "klmnopqrst", "uvwxyz0123",
                                              "ABCDEFGHIJ", "KLMNOPQRST"};

const std::vector<GridCase> kCases = {
    // Printing and automatic wrap: the cursor stays on the last column with a wrap pending.
    {"full_row_keeps_cursor_on_last_column", "0123456789", {"0123456789"}, 9, 0},
    {"eleventh_character_wraps", "0123456789X", {"0123456789", "X"}, 1, 1},
    {"carriage_return_cancels_pending_wrap", "0123456789\rX", {"X123456789"}, 1, 0},
    {"wrap_at_bottom_scrolls",
     kFilled + "Z",
     {"klmnopqrst", "uvwxyz0123", "ABCDEFGHIJ", "KLMNOPQRST", "Z"},
     1,
     4},
    {"no_autowrap_overwrites_last_column", "\x1b[?7l0123456789XY", {"012345678Y"}, 9, 0},
    {"autowrap_back_on", "\x1b[?7l\x1b[?7h0123456789X", {"0123456789", "X"}, 1, 1},
    {"insert_mode_shifts_right", "abcdef\r\x1b[4hXY", {"XYabcdef"}, 2, 0},
    {"insert_mode_drops_cells_past_edge", "0123456789\r\x1b[4hX", {"X012345678"}, 1, 0},
    {"replace_mode_after_insert", "abc\r\x1b[4h\x1b[4lX", {"Xbc"}, 1, 0},

    // Cursor movement, clamped to the screen.
    {"cursor_position", "\x1b[3;4HX", {"", "", "   X"}, 4, 2},
    {"cursor_position_clamps", "\x1b[99;99HX", {"", "", "", "", "         X"}, 9, 4},
    {"cursor_up_down_forward_back", "\x1b[3;3H\x1b[2A\x1b[B\x1b[3C\x1b[DX", {"", "    X"}, 5, 1},
    {"cursor_up_stops_at_top", "\x1b[2;1H\x1b[9AX", {"X"}, 1, 0},
    {"cursor_next_and_previous_line", "\x1b[2;5H\x1b[2EX\x1b[FY", {"", "", "Y", "X"}, 1, 2},
    {"column_absolute_and_relative", "\x1b[5GX\x1b[2`Y\x1b[3aZ", {" Y  XZ"}, 6, 0},
    {"line_absolute_and_relative", "\x1b[3dX\x1b[eY", {"", "", "X", " Y"}, 2, 3},
    {"backspace_stops_at_left", "\b\bX", {"X"}, 1, 0},
    {"backspace_from_pending_wrap", "0123456789\bX", {"01234567X9"}, 9, 0},

    // Scroll regions (DECSTBM) and origin mode.
    {"region_scrolls_only_inside",
     kFilled + "\x1b[2;4r\x1b[4;1H\nX",
     {"abcdefghij", "uvwxyz0123", "ABCDEFGHIJ", "X", "KLMNOPQRST"},
     1,
     3},
    {"region_homes_the_cursor", "\x1b[3;3H\x1b[2;4rX", {"X"}, 1, 0},
    {"line_feed_below_region_does_not_scroll",
     kFilled + "\x1b[1;2r\x1b[5;1H\nX",
     {"abcdefghij", "klmnopqrst", "uvwxyz0123", "ABCDEFGHIJ", "XLMNOPQRST"},
     1,
     4},
    {"reverse_index_at_region_top",
     kFilled + "\x1b[2;4r\x1b[2;1H\x1bMX",
     {"abcdefghij", "X", "klmnopqrst", "uvwxyz0123", "KLMNOPQRST"},
     1,
     1},
    {"reverse_index_at_screen_top", "a\r\nb\x1b[H\x1bMX", {"X", "a", "b"}, 1, 0},
    {"index_and_next_line",
     "ab\x1b"
     "Dc\x1b"
     "Ed",
     {"ab", "  c", "d"},
     1,
     2},
    {"invalid_region_is_ignored", "\x1b[3;3H\x1b[4;2rX", {"", "", "  X"}, 3, 2, false},
    {"origin_mode_addresses_inside_region",
     "\x1b[2;4r\x1b[?6h\x1b[1;1HX\x1b[9;9HY",
     {"", "X", "", "        Y"},
     9,
     3},
    {"origin_mode_cursor_up_stops_at_region",
     "\x1b[2;4r\x1b[?6h\x1b[2;1H\x1b[5AX",
     {"", "X"},
     1,
     1},
    {"scroll_up_and_down",
     kFilled + "\x1b[2;4r\x1b[S\x1b[2T",
     {"abcdefghij", "", "", "uvwxyz0123", "KLMNOPQRST"},
     0,
     0},

    // Tab stops.
    {"tab_default_every_eight", "\tX", {"        X"}, 9, 0},
    {"tab_stops_at_last_column", "\t\t\tX", {"         X"}, 9, 0},
    {"set_and_clear_tab_stops", "\x1b[3g\x1b[4G\x1bH\rab\tX", {"ab X"}, 4, 0},
    {"clear_one_tab_stop", "\x1b[9G\x1b[g\r\tX", {"         X"}, 9, 0},
    {"tab_forward_and_backward_by_count", "\x1b[2I\x1b[ZX", {"        X"}, 9, 0},
    {"back_tab_stops_at_left", "ab\x1b[3ZX", {"Xb"}, 1, 0},

    // Erasing (ED, EL, ECH): every mode, cursor unmoved.
    {"erase_below", kFilled + "\x1b[2;4H\x1b[J", {"abcdefghij", "klm"}, 3, 1},
    {"erase_above",
     kFilled + "\x1b[2;4H\x1b[1J",
     {"", "    opqrst", "uvwxyz0123", "ABCDEFGHIJ", "KLMNOPQRST"},
     3,
     1},
    {"erase_all", kFilled + "\x1b[2;4H\x1b[2J", {}, 3, 1},
    {"erase_line_right",
     kFilled + "\x1b[2;4H\x1b[K",
     {"abcdefghij", "klm", "uvwxyz0123", "ABCDEFGHIJ", "KLMNOPQRST"},
     3,
     1},
    {"erase_line_left",
     kFilled + "\x1b[2;4H\x1b[1K",
     {"abcdefghij", "    opqrst", "uvwxyz0123", "ABCDEFGHIJ", "KLMNOPQRST"},
     3,
     1},
    {"erase_whole_line",
     kFilled + "\x1b[2;4H\x1b[2K",
     {"abcdefghij", "", "uvwxyz0123", "ABCDEFGHIJ", "KLMNOPQRST"},
     3,
     1},
    {"erase_characters",
     kFilled + "\x1b[2;4H\x1b[3X",
     {"abcdefghij", "klm   qrst", "uvwxyz0123", "ABCDEFGHIJ", "KLMNOPQRST"},
     3,
     1},
    {"erase_characters_past_edge", "0123456789\x1b[1;8H\x1b[99X", {"0123456"}, 7, 0},

    // Inserting and deleting characters and lines.
    {"insert_characters", "abcdef\x1b[1;3H\x1b[2@", {"ab  cdef"}, 2, 0},
    {"insert_characters_past_edge", "0123456789\x1b[1;3H\x1b[99@", {"01"}, 2, 0},
    {"delete_characters", "abcdef\x1b[1;2H\x1b[2P", {"adef"}, 1, 0},
    {"delete_characters_past_edge", "0123456789\x1b[1;3H\x1b[99P", {"01"}, 2, 0},
    {"insert_lines",
     kFilled + "\x1b[2;4H\x1b[2L",
     {"abcdefghij", "", "", "klmnopqrst", "uvwxyz0123"},
     0,
     1,
     false},
    {"delete_lines",
     kFilled + "\x1b[2;4H\x1b[2M",
     {"abcdefghij", "ABCDEFGHIJ", "KLMNOPQRST"},
     0,
     1,
     false},
    {"insert_lines_inside_region",
     kFilled + "\x1b[1;3r\x1b[2;1H\x1b[L",
     {"abcdefghij", "", "klmnopqrst", "ABCDEFGHIJ", "KLMNOPQRST"},
     0,
     1},
    {"delete_lines_inside_region",
     kFilled + "\x1b[1;3r\x1b[2;1H\x1b[M",
     {"abcdefghij", "uvwxyz0123", "", "ABCDEFGHIJ", "KLMNOPQRST"},
     0,
     1},
    {"insert_lines_outside_region_does_nothing", kFilled + "\x1b[1;3r\x1b[5;1H\x1b[L", kFilledRows,
     0, 4},

    // Repeat (REP).
    {"repeat_last_character", "ab\x1b[3b", {"abbbb"}, 5, 0},
    {"repeat_wraps", "x\x1b[12b", {"xxxxxxxxxx", "xxx"}, 3, 1, false},

    // Save and restore the cursor (ESC 7/8, CSI s/u).
    {"save_restore_position",
     "\x1b[2;3H\x1b"
     "7\x1b[5;5H\x1b"
     "8X",
     {"", "  X"},
     3,
     1},
    {"csi_save_restore", "\x1b[3;2H\x1b[s\x1b[H\x1b[uX", {"", "", " X"}, 2, 2, false},
    {"restore_without_save_goes_home",
     "\x1b[3;3H\x1b"
     "8X",
     {"X"},
     1,
     0,
     false},

    // DEC special graphics through G0 and G1.
    {"line_drawing_in_g0", "\x1b(0lqk\x1b(Bq", {"┌─┐q"}, 4, 0},
    {"line_drawing_through_shift_out", "\x1b)0a\x0eqx\x0fq", {"a─│q"}, 4, 0},

    // Alignment pattern.
    {"screen_alignment",
     "ab\x1b#8",
     {"EEEEEEEEEE", "EEEEEEEEEE", "EEEEEEEEEE", "EEEEEEEEEE", "EEEEEEEEEE"},
     0,
     0,
     false},
};

std::vector<std::string> padded(std::vector<std::string> rows) {
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
    }
    return rows;
}

TEST(XtermGrid, ShowsWhatEachSequenceFamilyMeans) {
    for (const GridCase& c : kCases) {
        SCOPED_TRACE(c.name);
        XtermTerminal whole(10, 5);
        whole.feed(c.input);
        EXPECT_EQ(test::screen_text(whole), padded(c.rows));
        EXPECT_EQ(whole.cursor().column, c.column);
        EXPECT_EQ(whole.cursor().row, c.row);

        XtermTerminal bytewise(10, 5);
        test::feed_bytewise(bytewise, c.input);
        EXPECT_EQ(test::state_dump(bytewise), test::state_dump(whole)) << "fed byte by byte";

        if (c.compare_with_libvterm) {
            test::VtermOracle oracle(10, 5);
            oracle.feed(c.input);
            EXPECT_EQ(test::oracle_differences(whole, oracle), std::vector<std::string>());
        }
    }
}

}  // namespace
}  // namespace remote::vt
