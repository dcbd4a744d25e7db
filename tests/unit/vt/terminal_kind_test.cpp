// Choosing the emulator, and the small screen seen through the shared read interface.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal_text.hpp"
#include "vt/basic_terminal.hpp"
#include "vt/terminal.hpp"

namespace remote::vt {
namespace {

TEST(TerminalKind, BasicOnlyWhenNamed) {
    struct Case {
        const char* value;
        TerminalKind kind;
    };
    const Case cases[] = {
        {nullptr, TerminalKind::Xterm}, {"", TerminalKind::Xterm},
        {"basic", TerminalKind::Basic}, {"Basic", TerminalKind::Xterm},
        {"xterm", TerminalKind::Xterm}, {"basic ", TerminalKind::Xterm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        EXPECT_EQ(terminal_kind(c.value), c.kind);
    }
}

TEST(TerminalKind, MakesTheNamedEmulator) {
    const auto basic = make_terminal(TerminalKind::Basic, 80, 24);
    const auto xterm = make_terminal(TerminalKind::Xterm, 80, 24);
    // Only the full terminal understands scroll regions and the alternate screen.
    for (Terminal* t : {basic.get(), xterm.get()}) {
        t->feed("\x1b[?1049hX");
    }
    EXPECT_FALSE(basic->modes().alternate_screen);
    EXPECT_TRUE(xterm->modes().alternate_screen);
    basic->resize(100, 30);
    xterm->resize(100, 30);
    EXPECT_EQ(basic->columns(), 80u) << "the small screen keeps its size";
    EXPECT_EQ(xterm->columns(), 100u);
}

TEST(BasicTerminal, ShowsTheSmallScreenThroughTheSharedRows) {
    BasicTerminal terminal(10, 3);
    terminal.feed("\x1b[1;31mab\x1b[0m\x1b[38;5;1mc\x1b[41md");
    const TerminalScreen& screen = terminal.screen();
    ASSERT_EQ(terminal.row_count(), screen.row_count());
    EXPECT_EQ(test::screen_text(terminal), std::vector<std::string>({"abcd"}));
    const ScreenRow& row = terminal.row(0);
    EXPECT_EQ(row.cells[0].style(), Style(Color::palette(1), Color(), attr::kBold));
    // The small screen reads 38;5;1 as three values: 1 turns bold on, there is no background.
    EXPECT_EQ(row.cells[2].style(), Style(Color(), Color(), attr::kBold));
    EXPECT_EQ(row.cells[3].style(), Style(Color(), Color(), attr::kBold));
    EXPECT_EQ(terminal.take_replies(), "");
}

TEST(BasicTerminal, CursorMayStandPastTheLastColumn) {
    BasicTerminal terminal(4, 2);
    terminal.feed("abcd");
    EXPECT_EQ(terminal.cursor().column, 4u);
    EXPECT_EQ(terminal.cursor().row, 0u);
}

TEST(BasicTerminal, RowVersionsChangeOnlyWithTheirContent) {
    BasicTerminal terminal(10, 3);
    const std::uint64_t top = terminal.row(0).version;
    const std::uint64_t middle = terminal.row(1).version;
    terminal.feed("\x1b[2;1Hx");
    EXPECT_EQ(terminal.row(0).version, top);
    EXPECT_NE(terminal.row(1).version, middle);
    const std::uint64_t written = terminal.row(1).version;
    terminal.feed("\x1b[2;1Hx");
    EXPECT_EQ(terminal.row(1).version, written) << "the same character again changes nothing";
}

}  // namespace
}  // namespace remote::vt
