// Wide characters take two cells and combining marks stay with their base, through printing,
// wrapping, overwriting, erasing and editing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal_text.hpp"
#include "vt/xterm_terminal.hpp"
#include "vterm_oracle.hpp"

namespace remote::vt {
namespace {

struct UnicodeCase {
    const char* name;
    std::string input;
    std::vector<std::string> rows;
    std::size_t column;
    std::size_t row;
    // libvterm 0.1 leaves the other half of a partly overwritten wide character standing (a
    // half glyph on screen) and puts the cursor on the first half of a wide character that
    // filled the row; xterm's way is followed there. Its width table also predates emoji.
    bool compare_with_libvterm = true;
};

// U+4E2D and U+6587, East Asian wide; U+0301 combining acute; U+1F642 an emoji.
const std::vector<UnicodeCase> kCases = {
    {"wide_takes_two_cells", "\xe4\xb8\xad\xe6\x96\x87!", {"\xe4\xb8\xad\xe6\x96\x87!"}, 5, 0},
    {"emoji_takes_two_cells", "\xf0\x9f\x99\x82x", {"\xf0\x9f\x99\x82x"}, 3, 0, false},
    {"wide_at_last_column_wraps_first",
     "123456789\xe4\xb8\xad",
     {"123456789", "\xe4\xb8\xad"},
     2,
     1},
    {"wide_filling_the_row_leaves_wrap_pending",
     "12345678\xe4\xb8\xad",
     {"12345678\xe4\xb8\xad"},
     9,
     0,
     false},
    {"overwriting_second_half_blanks_first", "\xe4\xb8\xad\bX", {" X"}, 2, 0, false},
    {"overwriting_first_half_blanks_second", "\xe4\xb8\xad\rX", {"X"}, 1, 0, false},
    {"wide_over_two_narrow",
     "abc\r\xe4\xb8\xad",
     {"\xe4\xb8\xad"
      "c"},
     2,
     0},
    {"wide_over_half_of_another", "a\xe4\xb8\xad\r\xe6\x96\x87", {"\xe6\x96\x87"}, 2, 0, false},
    {"combining_joins_previous", "e\xcc\x81x", {"e\xcc\x81x"}, 2, 0},
    {"two_combining_marks", "a\xcc\x81\xcc\xa3", {"a\xcc\x81\xcc\xa3"}, 1, 0},
    {"combining_on_wide", "\xe4\xb8\xad\xcc\x81", {"\xe4\xb8\xad\xcc\x81"}, 2, 0},
    {"combining_with_wrap_pending", "123456789e\xcc\x81", {"123456789e\xcc\x81"}, 9, 0},
    {"combining_at_line_start_is_dropped", "\xcc\x81x", {"x"}, 1, 0, false},
    {"overwrite_drops_marks", "e\xcc\x81\rx", {"x"}, 1, 0},
    {"erase_drops_marks", "e\xcc\x81\r\x1b[K", {}, 0, 0},
    {"erase_second_half_blanks_first", "a\xe4\xb8\xad\x1b[1;3H\x1b[X", {"a"}, 2, 0, false},
    {"insert_moves_marks", "e\xcc\x81\r\x1b[2@", {"  e\xcc\x81"}, 0, 0},
    {"delete_moves_marks", "abe\xcc\x81\r\x1b[2P", {"e\xcc\x81"}, 0, 0},
    {"delete_splitting_wide",
     "\xe4\xb8\xad"
     "ab\x1b[1;2H\x1b[P",
     {" ab"},
     1,
     0,
     false},
    {"insert_pushing_wide_past_edge", "12345678\xe4\xb8\xad\r\x1b[@", {" 12345678"}, 0, 0, false},
};

TEST(XtermUnicode, WideCharactersAndCombiningMarks) {
    for (const UnicodeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        XtermTerminal terminal(10, 3);
        terminal.feed(c.input);
        EXPECT_EQ(test::screen_text(terminal), c.rows);
        EXPECT_EQ(terminal.cursor().column, c.column);
        EXPECT_EQ(terminal.cursor().row, c.row);
        // Every wide first half is followed by its second half and nothing else is width 0.
        for (std::size_t r = 0; r < terminal.row_count(); ++r) {
            const auto& cells = terminal.row(r).cells;
            for (std::size_t col = 0; col < cells.size(); ++col) {
                if (cells[col].width == 2) {
                    ASSERT_LT(col + 1, cells.size());
                    EXPECT_EQ(cells[col + 1].width, 0) << "row " << r << " column " << col;
                } else if (cells[col].width == 0) {
                    ASSERT_GT(col, 0u);
                    EXPECT_EQ(cells[col - 1].width, 2) << "row " << r << " column " << col;
                }
            }
        }
        XtermTerminal bytewise(10, 3);
        test::feed_bytewise(bytewise, c.input);
        EXPECT_EQ(test::state_dump(bytewise), test::state_dump(terminal)) << "fed byte by byte";
        if (c.compare_with_libvterm) {
            test::VtermOracle oracle(10, 3);
            oracle.feed(c.input);
            EXPECT_EQ(test::oracle_differences(terminal, oracle), std::vector<std::string>());
        }
    }
}

TEST(XtermUnicode, WideCharacterThatCannotWrapTakesTheLastTwoColumns) {
    XtermTerminal terminal(4, 2);
    terminal.feed("\x1b[?7labc\xe4\xb8\xad");
    EXPECT_EQ(test::screen_text(terminal), std::vector<std::string>({"ab\xe4\xb8\xad"}));
}

TEST(XtermUnicode, OneColumnScreenPrintsWideAsNarrow) {
    XtermTerminal terminal(1, 2);
    terminal.feed("\xe4\xb8\xad");
    EXPECT_EQ(terminal.row(0).cells[0].width, 1);
    EXPECT_EQ(terminal.row(0).cells[0].ch, U'\u4E2D');
}

}  // namespace
}  // namespace remote::vt
