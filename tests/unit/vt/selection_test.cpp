// Selected text from two cell positions over the screen and its history, and the word and
// line a double or triple click selects.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vt/selection.hpp"
#include "vt/xterm_terminal.hpp"

namespace remote::vt {

// Readable failures.
void PrintTo(const CellPoint& p, std::ostream* out) {
    *out << "(line " << p.line << ", column " << p.column << ")";
}
void PrintTo(const SelectionRange& r, std::ostream* out) {
    PrintTo(r.start, out);
    *out << " to ";
    PrintTo(r.end, out);
}

namespace {

// 10×3 with two history rows: "old one", then "wrapped li" wrapping into "ne two" on screen,
// "abc  " with trailing blanks, and a wide character with a combining mark.
class SelectionTest : public testing::Test {
  protected:
    SelectionTest() : terminal_(10, 3) {
        terminal_.feed(
            "old one\r\nwrapped line two\r\nab \xe4\xb8\xad"
            "c   \r\n"
            "e\xcc\x81t\xc3\xa9 x/y.z");
    }
    XtermTerminal terminal_;
};

TEST_F(SelectionTest, HistoryAndScreenAsExpected) {
    ASSERT_EQ(terminal_.scrollback_size(), 2u);
    ASSERT_TRUE(terminal_.scrollback_row(0).wrapped);
}

TEST_F(SelectionTest, TextBetweenTwoCells) {
    struct Case {
        const char* name;
        CellPoint from;
        CellPoint to;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"one_cell", {0, 0}, {0, 0}, "n"},
        {"part_of_a_row", {-2, 4}, {-2, 6}, "one"},
        {"either_order", {-2, 6}, {-2, 4}, "one"},
        {"wrapped_rows_join", {-1, 0}, {0, 5}, "wrapped line two"},
        {"rows_end_with_newline_and_lose_trailing_blanks", {-2, 0}, {-1, 2}, "old one\nwra"},
        {"trailing_blanks_dropped",
         {1, 0},
         {1, 9},
         "ab \xe4\xb8\xad"
         "c"},
        {"second_half_of_wide_takes_it_once",
         {1, 4},
         {1, 5},
         "\xe4\xb8\xad"
         "c"},
        {"first_half_of_wide", {1, 3}, {1, 3}, "\xe4\xb8\xad"},
        {"combining_marks_follow_base", {2, 0}, {2, 2}, "e\xcc\x81t\xc3\xa9"},
        {"whole_screen_and_history",
         {-2, 0},
         {2, 9},
         "old one\nwrapped line two\nab \xe4\xb8\xad"
         "c\ne\xcc\x81t\xc3\xa9 x/y.z"},
        {"beyond_ends_is_clamped",
         {-99, 0},
         {99, 0},
         "old one\nwrapped line two\nab \xe4\xb8\xad"
         "c\ne\xcc\x81t\xc3\xa9 x/y.z"},
        {"blank_selection", {0, 8}, {0, 9}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selection_text(terminal_, c.from, c.to), c.text);
    }
}

TEST_F(SelectionTest, WordUnderADoubleClick) {
    struct Case {
        const char* name;
        CellPoint at;
        SelectionRange range;
    };
    const std::vector<Case> cases = {
        {"word_in_history", {-2, 5}, {{-2, 4}, {-2, 6}}},
        {"word_across_a_wrap", {-1, 9}, {{-1, 8}, {0, 1}}},
        {"word_across_a_wrap_from_below", {0, 0}, {{-1, 8}, {0, 1}}},
        {"path_characters_belong_to_words", {2, 7}, {{2, 4}, {2, 8}}},
        {"run_of_blanks", {1, 8}, {{1, 6}, {1, 9}}},
        {"accented_letters_are_word_characters", {2, 1}, {{2, 0}, {2, 2}}},
        {"wide_character_joins_neighbours", {1, 4}, {{1, 3}, {1, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(word_at(terminal_, c.at), c.range);
    }
    EXPECT_EQ(selection_text(terminal_, word_at(terminal_, {-1, 9}).start,
                             word_at(terminal_, {-1, 9}).end),
              "line");
}

TEST_F(SelectionTest, LineUnderATripleClick) {
    EXPECT_EQ(line_at(terminal_, {0, 3}), (SelectionRange{{-1, 0}, {0, 9}}));
    EXPECT_EQ(line_at(terminal_, {-1, 0}), (SelectionRange{{-1, 0}, {0, 9}}));
    EXPECT_EQ(line_at(terminal_, {-2, 0}), (SelectionRange{{-2, 0}, {-2, 9}}));
    const SelectionRange line = line_at(terminal_, {0, 0});
    EXPECT_EQ(selection_text(terminal_, line.start, line.end), "wrapped line two");
}

}  // namespace
}  // namespace remote::vt
