#pragma once
// Drawing a TerminalScreen: cells in runs of one colour and weight, on the terminal background,
// with the cursor as a block. The grid is 14-pixel monospace text on 21-pixel lines with an
// 8.4-pixel advance, whatever the UI's text scale, so the cursor and the cells always agree.

#include <cstddef>
#include <vector>

#include "platform.hpp"
#include "vt/terminal_screen.hpp"

namespace remote {

inline constexpr double kTerminalTextSize = 14.0;
inline constexpr double kTerminalLineHeight = 21.0;
inline constexpr double kTerminalAdvance = 8.4;
inline constexpr double kTerminalInset = 16.0;
inline constexpr double kCursorWidth = 8.4;
inline constexpr double kCursorHeight = 16.8;
inline constexpr double kCursorOpacity = 0.6;

// Cells of one row that share colour and weight, from `column` on. Runs hold something to
// draw: blank runs are left out and trailing spaces are not part of a run.
struct TerminalRun {
    std::size_t row = 0;
    std::size_t column = 0;
    std::size_t length = 0;
    TerminalColor color;
    bool bold = false;

    bool operator==(const TerminalRun&) const = default;
};

// The screen's runs, top to bottom and left to right.
std::vector<TerminalRun> terminal_runs(const TerminalScreen& screen);

// The colour a cell is drawn in: palette entries from the dark terminal palette, the default
// colour as its foreground.
orvo_ui::Color terminal_color(TerminalColor color);

// The cursor block for the cursor's cell, `origin` being the grid's top-left corner; it is drawn
// also one past the last column.
orvo_ui::Rect cursor_rect(CursorPosition cursor, orvo_ui::Point origin);

// Fills `area` with the terminal background and draws the screen with its grid at the area's
// top-left corner plus the inset, clipped to the area.
void paint_terminal(orvo_ui::Canvas& canvas, const orvo_ui::text_render::TextRenderer& text,
                    const TerminalScreen& screen, orvo_ui::Rect area);

}  // namespace remote
