#pragma once
// The terminal view's own handling of the pointer, the wheel and a few keys: looking back into
// the scrollback, selecting text, copying and pasting, and turning pointer and focus changes into
// reports when the program asked for them. Pure functions over the view's state and the terminal;
// the caller sends the bytes they return and shows a refusal.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/input.hpp"
#include "platform/ui.hpp"
#include "session/terminal_view_state.hpp"
#include "vt/terminal.hpp"

namespace remote {

// One wheel notch moves the history view this many rows.
inline constexpr std::size_t kWheelRows = 3;
// A paste larger than this is refused whole rather than sent in part.
inline constexpr std::size_t kMaxPasteBytes = 1024 * 1024;
// Clicks on the same cell closer together than this count as a double or triple click.
inline constexpr std::chrono::milliseconds kMultiClickInterval{400};

inline constexpr std::string_view kPasteTooLarge = "Paste not sent: the text is larger than 1 MiB.";

// Where the cells lie on screen: the top-left corner of cell (0, 0) and the cell size.
struct TerminalGrid {
    orvo_ui::Point origin;
    double advance = 1.0;
    double line_height = 1.0;
};

// What a gesture asks of the session.
struct TerminalResponse {
    // Bytes for the program, in order; the caller sends them and returns the view to the bottom.
    std::string to_program;
    // Why nothing was sent (a paste over the limit).
    std::optional<std::string> refusal;
    bool redraw = false;
};

// The screen cell under a point, clamped into the grid.
vt::CellPoint screen_cell_at(const TerminalGrid& grid, const vt::Terminal& terminal,
                             orvo_ui::Point position);

// The history line screen row `row` of the view shows (negative: a scrollback row).
std::int64_t view_line(const TerminalViewState& view, std::size_t row);

// Whether the cell at (line, column) lies inside the selection.
bool is_selected(const TerminalViewState& view, vt::CellPoint cell);

// Brings the view up to date with output the terminal took: the history position and the
// selection follow the text they were on, and both are dropped where they no longer can be (the
// alternate screen has no history; a selection scrolled out of the history goes). True when the
// picture changes because of it.
bool follow_output(TerminalViewState& view, const vt::Terminal& terminal);

// Input sent to the program brings the view back to the live screen.
void return_to_bottom(TerminalViewState& view);

// The scroll bar's thumb as fractions of the bar's height (top and height), none while the view
// has no history to show.
struct ScrollThumb {
    double top = 0.0;
    double height = 1.0;
};
std::optional<ScrollThumb> scroll_thumb(const TerminalViewState& view,
                                        const vt::Terminal& terminal);

// A button pressed or released over the terminal at `now` (any steady clock).
TerminalResponse terminal_pointer_button(TerminalViewState& view, const vt::Terminal& terminal,
                                         const TerminalGrid& grid,
                                         const orvo_ui::PointerButtonEvent& button,
                                         orvo_ui::widget::clipboard::Clipboard& clipboard,
                                         std::chrono::milliseconds now);

// Pointer motion: extends a selection drag, or reports motion to a program that asked for it.
TerminalResponse terminal_pointer_moved(TerminalViewState& view, const vt::Terminal& terminal,
                                        const TerminalGrid& grid, orvo_ui::Point position);

// The wheel: reports to a program tracking the mouse (unless Shift is held), otherwise scrolls
// the history by kWheelRows a notch, or on the alternate screen sends arrow keys.
TerminalResponse terminal_wheel(TerminalViewState& view, const vt::Terminal& terminal,
                                const TerminalGrid& grid, const orvo_ui::WheelEvent& wheel);

// The view's own keys: Shift+PageUp and Shift+PageDown page through the history, Ctrl+Shift+C
// copies the selection, Ctrl+Shift+V pastes the clipboard. None for any other key, which goes to
// the program.
std::optional<TerminalResponse> terminal_key(TerminalViewState& view, const vt::Terminal& terminal,
                                             const orvo_ui::KeyEvent& key,
                                             orvo_ui::widget::clipboard::Clipboard& clipboard);

// Text pasted into the terminal as the program should get it, or a refusal when it is too large.
TerminalResponse terminal_paste(const vt::Terminal& terminal, std::string_view text);

// The view gaining or losing the keyboard.
TerminalResponse terminal_focus(const vt::Terminal& terminal, bool focused);

}  // namespace remote
