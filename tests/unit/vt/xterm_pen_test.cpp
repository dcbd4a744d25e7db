// Select graphic rendition on the full terminal: every attribute, 16 / 256 / 24-bit colours for
// foreground and background in both the ';' and ':' forms, and what erasing paints with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal_text.hpp"
#include "vt/xterm_terminal.hpp"
#include "vterm_oracle.hpp"

namespace remote::vt {
namespace {

struct PenCase {
    const char* name;
    std::string sgr;  // the parameters between ESC [ and m
    Style style;      // of a character printed after it
    bool compare_with_libvterm = true;
};

Style fg(Color c, std::uint16_t attrs = 0) {
    return {c, Color(), attrs};
}
Style bg(Color c) {
    return {Color(), c, 0};
}
Style attrs(std::uint16_t bits) {
    return {Color(), Color(), bits};
}

const std::vector<PenCase> kCases = {
    {"none_resets", "1;31;42m\x1b[", {}},
    {"zero_resets", "1;31;42;0", {}},
    {"bold", "1", attrs(attr::kBold)},
    {"dim", "2", attrs(attr::kDim), false},
    {"italic", "3", attrs(attr::kItalic)},
    {"underline", "4", attrs(attr::kUnderline)},
    {"double_underline", "21", attrs(attr::kDoubleUnderline)},
    {"underline_styles_by_sub_parameter", "4:2", attrs(attr::kDoubleUnderline)},
    {"curly_underline_is_single", "4:3", attrs(attr::kUnderline), false},
    {"underline_off_by_sub_parameter", "4;4:0", {}},
    {"blink", "5", attrs(attr::kBlink)},
    {"reverse", "7", attrs(attr::kReverse)},
    {"invisible", "8", attrs(attr::kInvisible), false},
    {"strikethrough", "9", attrs(attr::kStrike)},
    {"overline", "53", attrs(attr::kOverline), false},
    {"normal_intensity_clears_bold_and_dim", "1;2;22", {}},
    {"attributes_off", "3;4;5;7;9;23;24;25;27;29", {}},
    {"all_together", "1;3;4;7;9",
     attrs(attr::kBold | attr::kItalic | attr::kUnderline | attr::kReverse | attr::kStrike)},
    {"normal_colours", "31", fg(Color::palette(1))},
    {"bright_colours", "97", fg(Color::palette(15))},
    {"background_colours", "42", bg(Color::palette(2))},
    {"bright_backgrounds", "103", bg(Color::palette(11))},
    {"default_colours", "31;42;39;49", {}},
    {"palette_256", "38;5;208", fg(Color::palette(208))},
    {"palette_256_background", "48;5;17", bg(Color::palette(17))},
    {"palette_256_colon", "38:5:208", fg(Color::palette(208))},
    {"palette_index_does_not_turn_on_bold", "38;5;1", fg(Color::palette(1))},
    {"truecolour", "38;2;10;20;30", fg(Color::rgb(10, 20, 30))},
    {"truecolour_background", "48;2;200;100;0", bg(Color::rgb(200, 100, 0))},
    // libvterm 0.1 knows only the form without the colour space.
    {"truecolour_colon_with_empty_space", "38:2::10:20:30", fg(Color::rgb(10, 20, 30)), false},
    {"truecolour_colon_with_space", "38:2:0:10:20:30", fg(Color::rgb(10, 20, 30)), false},
    {"truecolour_colon_without_space", "38:2:10:20:30", fg(Color::rgb(10, 20, 30))},
    {"truecolour_then_more", "38;2;1;2;3;1", fg(Color::rgb(1, 2, 3), attr::kBold)},
    {"values_clamped", "38;5;999", fg(Color::palette(255)), false},
    {"both_extended", "38;5;1;48;2;4;5;6", {Color::palette(1), Color::rgb(4, 5, 6), 0}},
    {"underline_colour_is_consumed", "58;5;3;1", attrs(attr::kBold), false},
};

TEST(XtermPen, PrintsWithTheRenditionAsked) {
    for (const PenCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string input = "\x1b[" + c.sgr + "mX";
        XtermTerminal terminal(10, 3);
        terminal.feed(input);
        EXPECT_EQ(terminal.row(0).cells[0].style(), c.style);

        XtermTerminal bytewise(10, 3);
        test::feed_bytewise(bytewise, input);
        EXPECT_EQ(bytewise.row(0).cells[0].style(), c.style) << "fed byte by byte";

        if (c.compare_with_libvterm) {
            test::VtermOracle oracle(10, 3);
            oracle.feed(input);
            EXPECT_EQ(test::oracle_differences(terminal, oracle), std::vector<std::string>());
        }
    }
}

TEST(XtermPen, ErasingAndScrollingPaintTheBackgroundOnly) {
    // xterm-256color announces back-colour erase: blanks take the pen's background, nothing
    // else, so an erase under underline or reverse leaves no line and no inverted block.
    // (libvterm erases with the whole pen; xterm and the view want the background alone.)
    XtermTerminal terminal(4, 2);
    terminal.feed("abcd\r\n\x1b[1;4;31;44mxy\x1b[K\n");
    const ScreenCell erased = terminal.row(0).cells[3];
    EXPECT_EQ(erased.ch, U' ');
    EXPECT_EQ(erased.style(), bg(Color::palette(4)));
    const ScreenCell scrolled_in = terminal.row(1).cells[0];
    EXPECT_EQ(scrolled_in.style(), bg(Color::palette(4)));
    EXPECT_EQ(terminal.row(0).cells[0].style(),
              Style(Color::palette(1), Color::palette(4), attr::kBold | attr::kUnderline));
}

}  // namespace
}  // namespace remote::vt
