// The terminal view's pointer, wheel and keys against a real full terminal: the history view
// (wheel, Shift+PageUp/PageDown, staying put while output arrives, back to the bottom), drag,
// double- and triple-click selections and the primary selection, copy and paste (CR line
// breaks, brackets, the size limit), and the reports a program tracking the mouse or the focus
// gets.

#include "app/terminal_input.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "vt/selection.hpp"

namespace remote {
namespace {

using namespace std::chrono_literals;
using orvo_ui::KeyEvent;
using orvo_ui::Modifiers;
using orvo_ui::NamedKey;
using orvo_ui::Point;
using orvo_ui::PointerButton;
using orvo_ui::PointerButtonEvent;
using orvo_ui::WheelEvent;
using orvo_ui::widget::clipboard::MemoryClipboard;

const TerminalGrid kGrid{Point{10, 20}, 10.0, 20.0};

// The middle of a screen cell.
Point cell(std::size_t column, std::size_t row) {
    return Point{10.0 + static_cast<double>(column) * 10.0 + 5.0,
                 20.0 + static_cast<double>(row) * 20.0 + 10.0};
}

std::unique_ptr<vt::Terminal> terminal(std::uint16_t columns, std::uint16_t rows) {
    return vt::make_terminal(vt::TerminalKind::Xterm, columns, rows);
}

// Writes "line 1" ... "line n", each on its own row.
void write_lines(vt::Terminal& term, int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    term.feed(text);
}

// The text the view shows on a screen row at its current history position.
std::string shown(const TerminalViewState& view, const vt::Terminal& term, std::size_t row) {
    const std::int64_t line = view_line(view, row);
    return vt::selection_text(term, {line, 0}, {line, term.columns() - 1});
}

WheelEvent notches(double dy, Modifiers modifiers = {}) {
    WheelEvent wheel;
    wheel.position = cell(1, 1);
    wheel.dy = dy;
    wheel.modifiers = modifiers;
    return wheel;
}

KeyEvent named(NamedKey key, Modifiers modifiers) {
    KeyEvent event;
    event.key = key;
    event.modifiers = modifiers;
    return event;
}

KeyEvent ctrl_shift(char letter) {
    KeyEvent event;
    event.character = std::string(1, letter);
    event.modifiers = Modifiers{.ctrl = true, .shift = true};
    return event;
}

PointerButtonEvent button(PointerButton which, bool pressed, Point at, Modifiers modifiers = {}) {
    return PointerButtonEvent{at, which, pressed, modifiers};
}

class TerminalInput : public ::testing::Test {
  protected:
    // Presses and releases the left button on a cell, `now` apart from the last click.
    TerminalResponse click(Point at, std::chrono::milliseconds now) {
        terminal_pointer_button(view, *term, kGrid, button(PointerButton::Left, true, at), board,
                                now);
        return terminal_pointer_button(view, *term, kGrid, button(PointerButton::Left, false, at),
                                       board, now);
    }
    void drag(Point from, Point to, Modifiers modifiers = {}) {
        terminal_pointer_button(view, *term, kGrid,
                                button(PointerButton::Left, true, from, modifiers), board,
                                clock += 1s);
        terminal_pointer_moved(view, *term, kGrid, to);
        terminal_pointer_button(view, *term, kGrid,
                                button(PointerButton::Left, false, to, modifiers), board, clock);
    }
    std::string selected() const {
        return view.selection
                   ? vt::selection_text(*term, view.selection->start, view.selection->end)
                   : std::string("<none>");
    }

    std::unique_ptr<vt::Terminal> term = terminal(20, 4);
    TerminalViewState view;
    MemoryClipboard board;
    std::chrono::milliseconds clock{100000};
};

TEST_F(TerminalInput, WheelScrollsThreeRowsANotchWithinTheHistory) {
    write_lines(*term, 1, 13);  // 10 rows go to the history, "line 11".."line 13" and a blank stay
    ASSERT_EQ(term->scrollback_size(), 10u);
    struct Case {
        double dy;
        std::size_t scroll;
        bool redraw;
    };
    const std::vector<Case> cases{
        {1.0, 3, true},  {2.0, 9, true},  {1.0, 10, true}, {1.0, 10, false}, {-1.0, 7, true},
        {0.5, 7, false}, {0.5, 10, true}, {-5.0, 0, true}, {-1.0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dy " << c.dy << " to " << c.scroll);
        const TerminalResponse r = terminal_wheel(view, *term, kGrid, notches(c.dy));
        EXPECT_EQ(view.scroll, c.scroll);
        EXPECT_EQ(r.redraw, c.redraw);
        EXPECT_TRUE(r.to_program.empty());
    }
}

TEST_F(TerminalInput, ScrolledViewShowsHistoryRowsAndTypingReturnsToTheBottom) {
    write_lines(*term, 1, 13);
    terminal_wheel(view, *term, kGrid, notches(1.0));
    EXPECT_EQ(shown(view, *term, 0), "line 8");
    EXPECT_EQ(shown(view, *term, 3), "line 11");
    const auto thumb = scroll_thumb(view, *term);
    ASSERT_TRUE(thumb);
    EXPECT_DOUBLE_EQ(thumb->height, 4.0 / 14.0);
    EXPECT_DOUBLE_EQ(thumb->top, 7.0 / 14.0);

    return_to_bottom(view);
    EXPECT_EQ(view.scroll, 0u);
    EXPECT_EQ(shown(view, *term, 0), "line 11");
    EXPECT_DOUBLE_EQ(scroll_thumb(view, *term)->top, 10.0 / 14.0);
}

TEST_F(TerminalInput, ShiftPageKeysMoveAPageAndOtherKeysGoToTheProgram) {
    write_lines(*term, 1, 13);
    struct Case {
        KeyEvent key;
        bool taken;
        std::size_t scroll;
    };
    const Modifiers shift{.shift = true};
    const std::vector<Case> cases{
        {named(NamedKey::PageUp, shift), true, 4},
        {named(NamedKey::PageUp, shift), true, 8},
        {named(NamedKey::PageUp, shift), true, 10},
        {named(NamedKey::PageUp, {}), false, 10},
        {named(NamedKey::PageUp, Modifiers{.ctrl = true, .shift = true}), false, 10},
        {named(NamedKey::PageDown, shift), true, 6},
        {named(NamedKey::PageDown, shift), true, 2},
        {named(NamedKey::PageDown, shift), true, 0},
        {named(NamedKey::ArrowUp, shift), false, 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        const auto r = terminal_key(view, *term, cases[i].key, board);
        EXPECT_EQ(r.has_value(), cases[i].taken);
        EXPECT_EQ(view.scroll, cases[i].scroll);
    }
}

TEST_F(TerminalInput, ScrolledViewStaysOnItsRowsWhileOutputArrives) {
    write_lines(*term, 1, 13);
    follow_output(view, *term);
    terminal_wheel(view, *term, kGrid, notches(1.0));
    ASSERT_EQ(shown(view, *term, 0), "line 8");

    write_lines(*term, 14, 20);
    follow_output(view, *term);
    EXPECT_EQ(view.scroll, 10u);
    EXPECT_EQ(shown(view, *term, 0), "line 8");
    EXPECT_EQ(shown(view, *term, 1), "line 9");

    // At the bottom the view follows the output.
    return_to_bottom(view);
    write_lines(*term, 21, 22);
    follow_output(view, *term);
    EXPECT_EQ(view.scroll, 0u);
    EXPECT_EQ(shown(view, *term, 0), "line 20");
}

TEST_F(TerminalInput, ScrolledViewStopsAtTheOldestRowWhenTheHistoryIsFull) {
    term = terminal(10, 2);
    write_lines(*term, 1, static_cast<int>(vt::kScrollbackRows) + 1);
    follow_output(view, *term);
    ASSERT_EQ(term->scrollback_size(), vt::kScrollbackRows);
    for (std::size_t i = 0; i < vt::kScrollbackRows / kWheelRows + 1; ++i) {
        terminal_wheel(view, *term, kGrid, notches(1.0));
    }
    EXPECT_EQ(view.scroll, vt::kScrollbackRows);
    write_lines(*term, 1, 5);
    follow_output(view, *term);
    EXPECT_EQ(view.scroll, vt::kScrollbackRows);
}

TEST_F(TerminalInput, DragSelectsAndPublishesThePrimarySelection) {
    term->feed("hello world   \r\nsecond line");
    struct Case {
        Point from;
        Point to;
        std::string text;
    };
    const std::vector<Case> cases{
        {cell(0, 0), cell(4, 0), "hello"},
        {cell(4, 0), cell(0, 0), "hello"},
        {cell(6, 0), cell(5, 1), "world\nsecond"},
        // Beyond the text the trailing blanks are dropped, and outside the grid is clamped.
        {cell(6, 0), Point{500, 30}, "world"},
        {cell(0, 1), Point{-50, 25}, "hello world\ns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        board.set_primary_text("");
        drag(c.from, c.to);
        EXPECT_EQ(selected(), c.text);
        EXPECT_EQ(board.primary_text(), c.text);
        EXPECT_EQ(board.text(), "");  // the clipboard waits for Ctrl+Shift+C
    }
    // A click without moving clears the selection and keeps the primary selection.
    click(cell(2, 1), clock += 1s);
    EXPECT_FALSE(view.selection);
    EXPECT_EQ(board.primary_text(), "hello world\ns");
}

TEST_F(TerminalInput, DragAcrossWrappedRowsJoinsThem) {
    term = terminal(10, 4);
    term->feed("abcdefghijklmnop\r\nnext");
    drag(cell(2, 0), cell(1, 2));
    EXPECT_EQ(selected(), "cdefghijklmnop\nne");
}

TEST_F(TerminalInput, SelectionInTheHistoryFollowsItsTextWhileOutputArrives) {
    write_lines(*term, 1, 13);
    follow_output(view, *term);
    terminal_wheel(view, *term, kGrid, notches(2.0));  // line 5 on top
    drag(cell(0, 0), cell(5, 1));
    ASSERT_EQ(selected(), "line 5\nline 6");
    write_lines(*term, 14, 16);
    follow_output(view, *term);
    EXPECT_EQ(selected(), "line 5\nline 6");
    // Once its rows leave the history the selection goes.
    term->feed("\x1b[3J");
    EXPECT_TRUE(follow_output(view, *term));
    EXPECT_FALSE(view.selection);
}

TEST_F(TerminalInput, DoubleClickSelectsAWordAndTripleClickALine) {
    term = terminal(12, 4);
    term->feed("cd /usr/local/bin now");  // wraps after 12 columns
    struct Case {
        std::chrono::milliseconds gap;
        std::string text;
    };
    const std::vector<Case> cases{
        {2s, "<none>"},
        {100ms, "/usr/local/bin"},
        {100ms, "cd /usr/local/bin now"},
        {100ms, "<none>"},  // a fourth click starts over
        {100ms, "/usr/local/bin"},
        {500ms, "<none>"},  // too slow for a double click
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "click " << i);
        click(cell(5, 0), clock += cases[i].gap);
        EXPECT_EQ(selected(), cases[i].text);
    }
    EXPECT_EQ(board.primary_text(), "/usr/local/bin");
    // A double click on another cell is a single click.
    click(cell(5, 0), clock += 2s);
    click(cell(0, 0), clock += 100ms);
    EXPECT_FALSE(view.selection);
}

TEST_F(TerminalInput, DoubleClickDragExtendsByWords) {
    term->feed("alpha beta gamma");
    click(cell(1, 0), clock += 1s);
    terminal_pointer_button(view, *term, kGrid, button(PointerButton::Left, true, cell(1, 0)),
                            board, clock += 100ms);
    terminal_pointer_moved(view, *term, kGrid, cell(7, 0));
    terminal_pointer_button(view, *term, kGrid, button(PointerButton::Left, false, cell(7, 0)),
                            board, clock);
    EXPECT_EQ(selected(), "alpha beta");
}

TEST_F(TerminalInput, CopyGoesToTheClipboardAndPasteSendsCarriageReturns) {
    term->feed("copy me");
    drag(cell(0, 0), cell(3, 0));
    const auto copied = terminal_key(view, *term, ctrl_shift('C'), board);
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->to_program.empty());
    EXPECT_EQ(board.text(), "copy");

    board.set_text("one\ntwo\r\nthree");
    const auto pasted = terminal_key(view, *term, ctrl_shift('V'), board);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->to_program, "one\rtwo\rthree");

    term->feed("\x1b[?2004h");
    EXPECT_EQ(terminal_key(view, *term, ctrl_shift('v'), board)->to_program,
              "\x1b[200~one\rtwo\rthree\x1b[201~");
    // Without a selection copying keeps the clipboard and sends nothing.
    view.selection.reset();
    EXPECT_TRUE(terminal_key(view, *term, ctrl_shift('c'), board)->to_program.empty());
    EXPECT_EQ(board.text(), "one\ntwo\r\nthree");
}

TEST_F(TerminalInput, MiddleButtonPastesThePrimarySelection) {
    board.set_primary_text("ls -l\n");
    const auto press = terminal_pointer_button(
        view, *term, kGrid, button(PointerButton::Middle, true, cell(1, 1)), board, clock);
    EXPECT_TRUE(press.to_program.empty());
    const auto release = terminal_pointer_button(
        view, *term, kGrid, button(PointerButton::Middle, false, cell(1, 1)), board, clock);
    EXPECT_EQ(release.to_program, "ls -l\r");
}

TEST_F(TerminalInput, PasteUpToOneMebibyteIsSentAndALargerOneIsRefusedWhole) {
    struct Case {
        std::size_t size;
        bool sent;
    };
    const std::vector<Case> cases{{1, true}, {kMaxPasteBytes, true}, {kMaxPasteBytes + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const TerminalResponse r = terminal_paste(*term, std::string(c.size, 'x'));
        if (c.sent) {
            EXPECT_EQ(r.to_program.size(), c.size);
            EXPECT_FALSE(r.refusal);
        } else {
            EXPECT_TRUE(r.to_program.empty());
            EXPECT_EQ(r.refusal, std::string(kPasteTooLarge));
        }
    }
}

TEST_F(TerminalInput, PointerReportsFollowTheTrackingMode) {
    struct Step {
        enum { Press, Release, Move } kind;
        Point at;
        std::string bytes;
    };
    struct Case {
        std::string modes;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases{
        {"\x1b[?1000h\x1b[?1006h",
         {{Step::Press, cell(2, 1), "\x1b[<0;3;2M"},
          {Step::Move, cell(4, 1), ""},
          {Step::Release, cell(4, 1), "\x1b[<0;5;2m"},
          {Step::Move, cell(5, 2), ""}}},
        {"\x1b[?1002h\x1b[?1006h",
         {{Step::Move, cell(1, 0), ""},
          {Step::Press, cell(2, 1), "\x1b[<0;3;2M"},
          {Step::Move, cell(4, 1), "\x1b[<32;5;2M"},
          {Step::Release, cell(4, 1), "\x1b[<0;5;2m"},
          {Step::Move, cell(5, 2), ""}}},
        {"\x1b[?1003h\x1b[?1006h",
         {{Step::Move, cell(1, 0), "\x1b[<35;2;1M"},
          {Step::Press, cell(2, 1), "\x1b[<0;3;2M"},
          {Step::Move, cell(4, 1), "\x1b[<32;5;2M"},
          {Step::Release, cell(4, 1), "\x1b[<0;5;2m"}}},
        {"\x1b[?1000h",
         {{Step::Press, cell(2, 1), std::string("\x1b[M") + char(32) + char(35) + char(34)},
          {Step::Release, cell(2, 1), std::string("\x1b[M") + char(35) + char(35) + char(34)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.modes));
        term = terminal(20, 4);
        view = TerminalViewState{};
        term->feed(c.modes);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            const Step& s = c.steps[i];
            const TerminalResponse r =
                s.kind == Step::Move
                    ? terminal_pointer_moved(view, *term, kGrid, s.at)
                    : terminal_pointer_button(
                          view, *term, kGrid,
                          button(PointerButton::Left, s.kind == Step::Press, s.at), board, clock);
            EXPECT_EQ(r.to_program, s.bytes);
        }
        EXPECT_FALSE(view.selection);
    }
}

TEST_F(TerminalInput, ShiftSelectsWhileTheProgramTracksTheMouse) {
    term->feed("\x1b[?1002h\x1b[?1006hselect this");
    const Modifiers shift{.shift = true};
    terminal_pointer_button(view, *term, kGrid,
                            button(PointerButton::Left, true, cell(0, 0), shift), board, clock);
    // Motion during a Shift drag selects and reports nothing, even if Shift is let go.
    EXPECT_TRUE(terminal_pointer_moved(view, *term, kGrid, cell(5, 0)).to_program.empty());
    const auto release = terminal_pointer_button(
        view, *term, kGrid, button(PointerButton::Left, false, cell(5, 0)), board, clock);
    EXPECT_TRUE(release.to_program.empty());
    EXPECT_EQ(selected(), "select");
    EXPECT_EQ(board.primary_text(), "select");
    // Shift turns the wheel into history scrolling too.
    write_lines(*term, 1, 6);
    EXPECT_TRUE(terminal_wheel(view, *term, kGrid, notches(1.0, shift)).to_program.empty());
    EXPECT_EQ(view.scroll, 3u);
}

TEST_F(TerminalInput, WheelGoesToATrackingProgramAndToArrowsOnTheAlternateScreen) {
    write_lines(*term, 1, 13);
    struct Case {
        std::string modes;
        double dy;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {"\x1b[?1000h\x1b[?1006h", 1.0, "\x1b[<64;2;2M"},
        {"\x1b[?1000h\x1b[?1006h", -2.0, "\x1b[<65;2;2M\x1b[<65;2;2M"},
        {"\x1b[?1049h", 1.0, "\x1b[A\x1b[A\x1b[A"},
        {"\x1b[?1049h\x1b[?1h", -1.0, "\x1bOB\x1bOB\x1bOB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.modes));
        term->feed("\x1b[?1000l\x1b[?1006l\x1b[?1049l\x1b[?1l");
        term->feed(c.modes);
        view = TerminalViewState{};
        const TerminalResponse r = terminal_wheel(view, *term, kGrid, notches(c.dy));
        EXPECT_EQ(r.to_program, c.bytes);
        EXPECT_EQ(view.scroll, 0u);
    }
}

TEST_F(TerminalInput, AlternateScreenHasNoHistoryView) {
    write_lines(*term, 1, 13);
    terminal_wheel(view, *term, kGrid, notches(2.0));
    ASSERT_EQ(view.scroll, 6u);
    term->feed("\x1b[?1049h");
    EXPECT_TRUE(follow_output(view, *term));
    EXPECT_EQ(view.scroll, 0u);
    EXPECT_FALSE(scroll_thumb(view, *term));
    EXPECT_FALSE(
        terminal_key(view, *term, named(NamedKey::PageUp, {.shift = true}), board)->redraw);
    EXPECT_EQ(view.scroll, 0u);
}

TEST_F(TerminalInput, FocusChangesAreReportedOnlyWhenAsked) {
    EXPECT_EQ(terminal_focus(*term, true).to_program, "");
    term->feed("\x1b[?1004h");
    EXPECT_EQ(terminal_focus(*term, true).to_program, "\x1b[I");
    EXPECT_EQ(terminal_focus(*term, false).to_program, "\x1b[O");
}

}  // namespace
}  // namespace remote
