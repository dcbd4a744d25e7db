// Scrollback, resizing and row versions of the full terminal: rows that leave the top are kept
// (compactly, with their colours, marks and wrapping), a resize keeps the cursor's row on
// screen and loses nothing the scrollback can hold, and a row's version changes exactly when
// its content does.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "terminal_text.hpp"
#include "vt/xterm_terminal.hpp"

namespace remote::vt {
namespace {

using Rows = std::vector<std::string>;

std::string numbered_lines(int first, int last) {
    std::string out;
    for (int i = first; i <= last; ++i) {
        out += (i == first ? "" : "\r\n") + std::to_string(i);
    }
    return out;
}

TEST(XtermScrollback, KeepsRowsThatLeaveTheTopUpToItsCapacity) {
    XtermTerminal terminal(10, 3, 5);
    terminal.feed(numbered_lines(1, 20));
    EXPECT_EQ(test::screen_text(terminal), Rows({"18", "19", "20"}));
    EXPECT_EQ(test::history_text(terminal), Rows({"13", "14", "15", "16", "17"}));
    EXPECT_EQ(terminal.scrolled_out(), 17u);
    EXPECT_EQ(test::row_text(terminal.scrollback_row(0)), "17");
    EXPECT_EQ(terminal.scrollback_row(99).cells.size(), 0u) << "past the oldest: an empty row";
}

TEST(XtermScrollback, WhatScrollsAndWhatDoesNot) {
    struct Case {
        const char* name;
        std::string input;
        Rows history;
    };
    const std::vector<Case> cases = {
        {"line_feed_at_bottom", "a\r\nb\r\nc\r\nd", {"a"}},
        {"region_from_the_top", "a\r\nb\r\nc\x1b[1;2r\x1b[2;1H\nx", {"a"}},
        {"region_below_the_top", "a\r\nb\r\nc\x1b[2;3r\x1b[3;1H\nx", {}},
        {"scroll_up_sequence", "a\r\nb\r\nc\x1b[2S", {"a", "b"}},
        {"delete_lines_at_top_is_not_scrolling", "a\r\nb\r\nc\x1b[H\x1b[M", {}},
        {"erase_saved_lines", "a\r\nb\r\nc\r\nd\x1b[3J", {}},
        {"full_reset_keeps_history",
         "a\r\nb\r\nc\r\nd\x1b"
         "c",
         {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XtermTerminal terminal(10, 3);
        terminal.feed(c.input);
        EXPECT_EQ(test::history_text(terminal), c.history);
    }
}

TEST(XtermScrollback, RowsComeBackAsTheyWere) {
    XtermTerminal terminal(12, 1);
    terminal.feed("a\x1b[31;44mbc\x1b[1;38;2;1;2;3md\x1b[m e\xcc\x81\xe4\xb8\xad  \r\n");
    terminal.feed("0123456789ABwrapped\r\n");
    const ScreenRow styled = terminal.scrollback_row(2);
    ASSERT_EQ(styled.cells.size(), 8u) << "trailing blanks are not kept";
    EXPECT_EQ(styled.cells[0].style(), Style());
    EXPECT_EQ(styled.cells[1].style(), Style(Color::palette(1), Color::palette(4), 0));
    EXPECT_EQ(styled.cells[2].style(), Style(Color::palette(1), Color::palette(4), 0));
    EXPECT_EQ(styled.cells[3].style(), Style(Color::rgb(1, 2, 3), Color::palette(4), attr::kBold));
    EXPECT_EQ(styled.cells[4].style(), Style());
    EXPECT_EQ(test::row_text(styled), "abcd e\xcc\x81\xe4\xb8\xad");
    EXPECT_EQ(styled.cells[6].width, 2);
    EXPECT_EQ(styled.cells[7].width, 0);
    EXPECT_FALSE(styled.wrapped);
    EXPECT_TRUE(terminal.scrollback_row(1).wrapped);
    EXPECT_FALSE(terminal.scrollback_row(0).wrapped);
}

TEST(XtermScrollback, KeepsPlainTextAtOneByteACell) {
    XtermTerminal terminal(200, 2, 1000);
    const std::string line(200, 'x');
    for (int i = 0; i < 1100; ++i) {
        terminal.feed(line);
        terminal.feed("\r\n");
    }
    ASSERT_EQ(terminal.scrollback().size(), 1000u);
    // 200 characters of one byte and a small fixed part per row; whole cells would be 16 bytes.
    EXPECT_LT(terminal.scrollback().memory_bytes(), 1000u * (200 + 160));
}

struct Size {
    std::uint16_t columns;
    std::uint16_t rows;
};

struct ResizeCase {
    const char* name;
    std::string input;
    std::vector<Size> sizes;  // resized to each in turn
    Rows screen;
    Rows history;
    std::size_t column;
    std::size_t row;
};

const std::string kFive = numbered_lines(1, 5);  // 10×5, cursor on the last row

const std::vector<ResizeCase> kResizeCases = {
    {"shorter_pushes_top_rows_into_history", kFive, {{10, 3}}, {"3", "4", "5"}, {"1", "2"}, 1, 2},
    {"shorter_drops_blank_rows_below_cursor_first", "1\r\n2", {{10, 3}}, {"1", "2"}, {}, 1, 1},
    {"shorter_with_cursor_at_top_keeps_it", kFive + "\x1b[H", {{10, 2}}, {"1", "2"}, {}, 0, 0},
    // Rows above the cursor can go to the history, rows below it cannot: the former go first.
    {"shorter_keeps_cursor_row_in_the_middle",
     kFive + "\x1b[3;1H",
     {{10, 2}},
     {"3", "4"},
     {"1", "2"},
     0,
     0},
    {"taller_pulls_history_back", kFive, {{10, 3}, {10, 5}}, {"1", "2", "3", "4", "5"}, {}, 1, 4},
    {"narrower_cuts_rows", "0123456789", {{4, 5}}, {"0123"}, {}, 3, 0},
    {"narrower_cuts_a_wide_character", "abc\xe4\xb8\xad", {{4, 5}}, {"abc"}, {}, 3, 0},
    {"wider_adds_blanks", "abc", {{20, 5}}, {"abc"}, {}, 3, 0},
    {"zero_is_raised_to_one", "abc", {{0, 0}}, {"a"}, {}, 0, 0},
};

TEST(XtermResize, KeepsTheCursorRowAndLosesNothingTheHistoryCanKeep) {
    for (const ResizeCase& c : kResizeCases) {
        SCOPED_TRACE(c.name);
        XtermTerminal terminal(10, 5);
        terminal.feed(c.input);
        for (const Size& size : c.sizes) {
            terminal.resize(size.columns, size.rows);
        }
        EXPECT_EQ(test::screen_text(terminal), c.screen);
        EXPECT_EQ(test::history_text(terminal), c.history);
        EXPECT_EQ(terminal.cursor().column, c.column);
        EXPECT_EQ(terminal.cursor().row, c.row);
        EXPECT_EQ(terminal.columns(), std::max<std::size_t>(c.sizes.back().columns, 1));
        EXPECT_EQ(terminal.row_count(), std::max<std::size_t>(c.sizes.back().rows, 1));
        for (std::size_t r = 0; r < terminal.row_count(); ++r) {
            EXPECT_EQ(terminal.row(r).cells.size(), terminal.columns()) << "row " << r;
        }
    }
}

TEST(XtermResize, ScrollRegionResetsAndPrintingWorksAfterwards) {
    XtermTerminal terminal(10, 5);
    terminal.feed("\x1b[2;3r");
    terminal.resize(6, 3);
    terminal.feed("\x1b[3;1Habcdefgh");
    EXPECT_EQ(test::screen_text(terminal), Rows({"", "abcdef", "gh"}));
}

TEST(XtermResize, TheAlternateScreenKeepsThePrimaryIntact) {
    XtermTerminal terminal(10, 5);
    terminal.feed(kFive + "\x1b[?1049h" + "alt");
    terminal.resize(10, 3);
    EXPECT_EQ(test::screen_text(terminal), Rows({"", "", " alt"}));
    terminal.feed("\x1b[?1049l");
    EXPECT_EQ(test::screen_text(terminal), Rows({"3", "4", "5"}));
    EXPECT_EQ(test::history_text(terminal), Rows({"1", "2"}));
    EXPECT_EQ(terminal.cursor().row, 2u) << "the saved cursor moved with its rows";
}

TEST(XtermRowVersions, ChangeExactlyWithTheContent) {
    XtermTerminal terminal(10, 3);
    std::set<std::uint64_t> versions;
    for (std::size_t r = 0; r < 3; ++r) {
        versions.insert(terminal.row(r).version);
    }
    EXPECT_EQ(versions.size(), 3u) << "every row has its own version";

    const std::uint64_t top = terminal.row(0).version;
    const std::uint64_t middle = terminal.row(1).version;
    terminal.feed("\x1b[2;1Hx");
    EXPECT_EQ(terminal.row(0).version, top) << "untouched row";
    EXPECT_NE(terminal.row(1).version, middle) << "written row";

    const std::uint64_t written = terminal.row(1).version;
    terminal.feed("\x1b[3;1H\n");
    EXPECT_EQ(terminal.row(0).version, written) << "a scrolled row keeps its version";
    EXPECT_NE(terminal.row(2).version, written);

    const std::uint64_t before_move = terminal.row(0).version;
    terminal.feed("\x1b[H\x1b[5C");
    EXPECT_EQ(terminal.row(0).version, before_move) << "cursor movement changes no row";
}

}  // namespace
}  // namespace remote::vt
