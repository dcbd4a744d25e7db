// The full terminal's modes, cursor style, alternate screen, resets, replies to queries and
// window title.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal_text.hpp"
#include "vt/xterm_terminal.hpp"

namespace remote::vt {
namespace {

struct ModeCase {
    const char* name;
    std::string input;
    Modes modes;
};

Modes with(void (*set)(Modes&)) {
    Modes m;
    set(m);
    return m;
}

const std::vector<ModeCase> kModeCases = {
    {"nothing_set", "", {}},
    {"application_cursor", "\x1b[?1h", with([](Modes& m) { m.application_cursor = true; })},
    {"application_cursor_off", "\x1b[?1h\x1b[?1l", {}},
    {"application_keypad", "\x1b=", with([](Modes& m) { m.application_keypad = true; })},
    {"numeric_keypad", "\x1b=\x1b>", {}},
    {"bracketed_paste", "\x1b[?2004h", with([](Modes& m) { m.bracketed_paste = true; })},
    {"focus_reporting", "\x1b[?1004h", with([](Modes& m) { m.focus_reporting = true; })},
    {"mouse_clicks", "\x1b[?1000h", with([](Modes& m) { m.mouse = MouseTracking::Clicks; })},
    {"mouse_drags", "\x1b[?1002h", with([](Modes& m) { m.mouse = MouseTracking::Drags; })},
    {"mouse_motion_sgr", "\x1b[?1003;1006h", with([](Modes& m) {
         m.mouse = MouseTracking::Motion;
         m.mouse_encoding = MouseEncoding::Sgr;
     })},
    {"last_mouse_mode_wins", "\x1b[?1000h\x1b[?1002h",
     with([](Modes& m) { m.mouse = MouseTracking::Drags; })},
    {"resetting_another_mouse_mode_keeps_the_current", "\x1b[?1002h\x1b[?1000l",
     with([](Modes& m) { m.mouse = MouseTracking::Drags; })},
    {"mouse_off", "\x1b[?1002h\x1b[?1002l", {}},
    {"several_modes_in_one_sequence", "\x1b[?1;2004;1004h", with([](Modes& m) {
         m.application_cursor = true;
         m.bracketed_paste = true;
         m.focus_reporting = true;
     })},
    {"reverse_video", "\x1b[?5h", with([](Modes& m) { m.reverse_video = true; })},
    {"alternate_screen", "\x1b[?1049h", with([](Modes& m) { m.alternate_screen = true; })},
    {"ansi_h_is_not_private", "\x1b[1h\x1b[2004h", {}},
    {"soft_reset_clears_key_modes", "\x1b[?1h\x1b=\x1b[!p", {}},
    {"full_reset_clears_all",
     "\x1b[?1h\x1b[?1000;1006;2004;1004;1049;5h\x1b"
     "c",
     {}},
};

TEST(XtermModes, FollowSetAndReset) {
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.name);
        XtermTerminal terminal(10, 3);
        terminal.feed(c.input);
        EXPECT_EQ(terminal.modes(), c.modes);
        XtermTerminal bytewise(10, 3);
        test::feed_bytewise(bytewise, c.input);
        EXPECT_EQ(bytewise.modes(), c.modes) << "fed byte by byte";
    }
}

TEST(XtermModes, CursorVisibilityAndShape) {
    struct Case {
        const char* input;
        bool visible;
        CursorShape shape;
        bool blinking;
    };
    const Case cases[] = {
        {"", true, CursorShape::Block, false},
        {"\x1b[?25l", false, CursorShape::Block, false},
        {"\x1b[?25l\x1b[?25h", true, CursorShape::Block, false},
        {"\x1b[0 q", true, CursorShape::Block, true},
        {"\x1b[2 q", true, CursorShape::Block, false},
        {"\x1b[3 q", true, CursorShape::Underline, true},
        {"\x1b[4 q", true, CursorShape::Underline, false},
        {"\x1b[5 q", true, CursorShape::Bar, true},
        {"\x1b[6 q", true, CursorShape::Bar, false},
        {"\x1b[6 q\x1b[9 q", true, CursorShape::Bar, false},
        {"\x1b[?12h", true, CursorShape::Block, true},
        {"\x1b[?25l\x1b[!p", true, CursorShape::Block, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        XtermTerminal terminal(10, 3);
        terminal.feed(c.input);
        EXPECT_EQ(terminal.cursor().visible, c.visible);
        EXPECT_EQ(terminal.cursor().shape, c.shape);
        EXPECT_EQ(terminal.cursor().blinking, c.blinking);
    }
}

TEST(XtermReplies, AnswerQueriesInOrder) {
    struct Case {
        const char* name;
        std::string input;
        std::string replies;
    };
    const std::vector<Case> cases = {
        {"primary_device_attributes", "\x1b[c", "\x1b[?62;22c"},
        {"primary_with_zero", "\x1b[0c", "\x1b[?62;22c"},
        {"secondary_device_attributes", "\x1b[>c", "\x1b[>1;10;0c"},
        {"status", "\x1b[5n", "\x1b[0n"},
        {"cursor_position", "\x1b[2;3H\x1b[6n", "\x1b[2;3R"},
        {"cursor_position_with_wrap_pending", "0123456789\x1b[6n", "\x1b[1;10R"},
        {"cursor_position_in_origin_mode", "\x1b[2;3r\x1b[?6h\x1b[2;4H\x1b[6n", "\x1b[2;4R"},
        {"dec_cursor_position", "\x1b[?6n", "\x1b[?1;1R"},
        {"mode_set", "\x1b[?2004h\x1b[?2004$p", "\x1b[?2004;1$y"},
        {"mode_reset", "\x1b[?1$p", "\x1b[?1;2$y"},
        {"mode_autowrap_default_on", "\x1b[?7$p", "\x1b[?7;1$y"},
        {"mode_alternate", "\x1b[?1049h\x1b[?1049$p", "\x1b[?1049;1$y"},
        {"mode_mouse", "\x1b[?1003h\x1b[?1000$p\x1b[?1003$p", "\x1b[?1000;2$y\x1b[?1003;1$y"},
        {"mode_unknown", "\x1b[?9999$p", "\x1b[?9999;0$y"},
        {"ansi_insert_mode", "\x1b[4h\x1b[4$p", "\x1b[4;1$y"},
        {"foreground_colour_bel", "\x1b]10;?\x07", "\x1b]10;rgb:e6e6/e6e6/e6e6\x07"},
        {"background_colour_st", "\x1b]11;?\x1b\\", "\x1b]11;rgb:1010/1010/1010\x1b\\"},
        {"several_in_order", "\x1b[5n\x1b[c\x1b[6n", "\x1b[0n\x1b[?62;22c\x1b[1;1R"},
        {"unknown_queries_are_silent", "\x1b[=c\x1b[7n\x1b]12;?\x07\x1b]4;1;?\x07", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XtermTerminal terminal(10, 5);
        terminal.feed(c.input);
        EXPECT_EQ(terminal.take_replies(), c.replies);
        EXPECT_EQ(terminal.take_replies(), "") << "taking empties the store";
        XtermTerminal bytewise(10, 5);
        test::feed_bytewise(bytewise, c.input);
        EXPECT_EQ(bytewise.take_replies(), c.replies) << "fed byte by byte";
    }
}

TEST(XtermReplies, ColourQueriesAnswerTheViewsColours) {
    XtermTerminal terminal(10, 3);
    terminal.set_default_colors({0x12, 0x34, 0x56}, {0xAB, 0xCD, 0xEF});
    terminal.feed("\x1b]10;?\x07\x1b]11;?\x07");
    EXPECT_EQ(terminal.take_replies(),
              "\x1b]10;rgb:1212/3434/5656\x07\x1b]11;rgb:abab/cdcd/efef\x07");
}

TEST(XtermTitle, KeepsTheLastTitleWithoutControls) {
    struct Case {
        const char* name;
        std::string input;
        std::string title;
    };
    const std::vector<Case> cases = {
        {"none", "", ""},
        {"osc_0", "\x1b]0;hello\x07", "hello"},
        {"osc_2_with_st", "\x1b]2;user@host: ~\x1b\\", "user@host: ~"},
        {"utf8", "\x1b]2;caf\xc3\xa9 \xe2\x9c\x93\x07", "caf\xc3\xa9 \xe2\x9c\x93"},
        {"last_wins", "\x1b]2;one\x07\x1b]0;two\x07", "two"},
        {"icon_name_does_not_change_it", "\x1b]2;one\x07\x1b]1;icon\x07", "one"},
        {"c0_controls_removed", "\x1b]2;a\tb\r\n\x07", "ab"},
        {"del_removed",
         "\x1b]2;a\x7f"
         "b\x07",
         "ab"},
        {"cancelled_title_is_dropped", "\x1b]2;one\x07\x1b]2;two\x18", "one"},
        {"empty_title", "\x1b]2;one\x07\x1b]2;\x07", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XtermTerminal terminal(10, 3);
        terminal.feed(c.input);
        EXPECT_EQ(terminal.title(), c.title);
        XtermTerminal bytewise(10, 3);
        test::feed_bytewise(bytewise, c.input);
        EXPECT_EQ(bytewise.title(), c.title) << "fed byte by byte";
        EXPECT_EQ(test::screen_text(terminal), std::vector<std::string>()) << "nothing printed";
    }
}

TEST(XtermTitle, IsCappedForHostileStreams) {
    XtermTerminal terminal(10, 3);
    terminal.feed("\x1b]2;" + std::string(100000, 'x') + "\x07");
    EXPECT_EQ(terminal.title().size(), Parser::kMaxOscBytes - 2);
}

TEST(XtermAlternate, ShowsItsOwnGridAndGivesThePrimaryBack) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> rows;
        std::size_t column;
        std::size_t row;
    };
    const std::string primary = "one\r\ntwo";
    const std::vector<Case> cases = {
        {"1049_enters_clear", primary + "\x1b[?1049h", {}, 3, 1},
        {"1049_leaves_restoring_cursor",
         primary + "\x1b[?1049hxx\r\nyy\x1b[?1049l",
         {"one", "two"},
         3,
         1},
        {"1049_clears_on_each_entry", primary + "\x1b[?1049hjunk\x1b[?1049l\x1b[?1049h", {}, 3, 1},
        {"47_keeps_cursor", primary + "\x1b[?47hX", {"", "   X"}, 4, 1},
        {"47_leaves_without_restoring",
         primary + "\x1b[?47h\x1b[HX\x1b[?47l",
         {"one", "two"},
         1,
         0},
        {"47_keeps_alternate_content",
         primary + "\x1b[?47hX\x1b[?47l\x1b[?47h",
         {"", "   X"},
         4,
         1},
        {"1047_clears_when_leaving", primary + "\x1b[?1047hX\x1b[?1047l\x1b[?47h", {}, 4, 1},
        {"1048_saves_and_restores", "\x1b[2;2H\x1b[?1048h\x1b[H\x1b[?1048lX", {"", " X"}, 2, 1},
        {"leaving_when_not_in_is_harmless", primary + "\x1b[?1049l", {"one", "two"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XtermTerminal terminal(10, 4);
        terminal.feed(c.input);
        EXPECT_EQ(test::screen_text(terminal), c.rows);
        EXPECT_EQ(terminal.cursor().column, c.column);
        EXPECT_EQ(terminal.cursor().row, c.row);
    }
}

TEST(XtermAlternate, ScrollingThereAddsNothingToTheScrollback) {
    XtermTerminal terminal(10, 3);
    terminal.feed("a\r\nb\r\nc\r\nd");
    ASSERT_EQ(test::history_text(terminal), std::vector<std::string>({"a"}));
    terminal.feed("\x1b[?1049h1\r\n2\r\n3\r\n4\r\n5\r\n6");
    EXPECT_EQ(test::history_text(terminal), std::vector<std::string>({"a"}));
    terminal.feed("\x1b[?1049l");
    EXPECT_EQ(test::screen_text(terminal), std::vector<std::string>({"b", "c", "d"}));
}

TEST(XtermReset, SoftResetKeepsTheScreenFullResetClearsIt) {
    XtermTerminal soft(10, 3);
    soft.feed("keep\x1b[2;3r\x1b[?6h\x1b[4h\x1b[1;31m\x1b(0\x1b[!pq");
    // Origin mode, insert mode, pen and line drawing are reset; the text stays.
    EXPECT_EQ(test::screen_text(soft), std::vector<std::string>({"keep", "q"}));
    EXPECT_EQ(soft.row(1).cells[0].style(), Style());

    XtermTerminal full(10, 3);
    full.feed(
        "gone\x1b]2;title\x07\x1b[1;31m\x1b"
        "cX");
    EXPECT_EQ(test::screen_text(full), std::vector<std::string>({"X"}));
    EXPECT_EQ(full.row(0).cells[0].style(), Style());
    EXPECT_EQ(full.cursor().column, 1u);
}

TEST(XtermBell, CountsBells) {
    XtermTerminal terminal(10, 3);
    terminal.feed(
        "\x07"
        "a\x07\x1b]2;t\x07");
    EXPECT_EQ(terminal.bells(), 2u);
}

}  // namespace
}  // namespace remote::vt
