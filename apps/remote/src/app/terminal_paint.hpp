#pragma once
// Drawing a terminal: each row's cells with their colours and attributes on the terminal
// background, the selection, and the cursor in its shape. The grid is 14-pixel monospace text
// on 21-pixel lines with an 8.4-pixel advance, whatever the UI's text scale, so the cursor and
// the cells always agree. Rows are drawn into layers kept by their version, so a frame draws
// only the rows that changed and copies the rest; the cursor is drawn over them every frame.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform.hpp"
#include "session/terminal_view_state.hpp"
#include "ssh/ssh_input.hpp"
#include "vt/selection.hpp"
#include "vt/terminal.hpp"

namespace remote {

inline constexpr double kTerminalTextSize = 14.0;
inline constexpr double kTerminalLineHeight = 21.0;
inline constexpr double kTerminalAdvance = 8.4;
inline constexpr double kTerminalInset = 16.0;
inline constexpr double kCursorWidth = 8.4;
inline constexpr double kCursorHeight = 16.8;
inline constexpr double kCursorOpacity = 0.6;
inline constexpr double kCursorLine = 2.0;  // thickness of the underline and bar cursors
inline constexpr double kScrollBarWidth = 4.0;
inline constexpr double kScrollBarInset = 4.0;
inline constexpr double kScrollBarMinLength = 12.0;
inline constexpr double kScrollBarOpacity = 0.45;

// The grid that fits `area` with the inset on every side; at least 1 × 1.
ssh::TerminalSize terminal_grid(orvo_ui::Rect area);

// The colour a terminal colour is drawn in: 0–15 from the dark terminal palette, 16–255 as
// xterm's cube and greys, 24-bit as given, the default as the palette's foreground or
// background.
orvo_ui::Color terminal_color(vt::Color color, bool foreground);

// How one cell is drawn once its attributes, the screen's reverse mode and the selection are
// applied.
struct CellLook {
    orvo_ui::Color fg;
    orvo_ui::Color bg;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool double_underline = false;
    bool strike = false;
    bool overline = false;

    bool operator==(const CellLook&) const = default;
};

CellLook cell_look(const vt::ScreenCell& cell, bool reverse_video, bool selected);

// Columns [first, last) of one history line (negative: a scrollback row) in the selection.
using ColumnSpan = std::pair<std::size_t, std::size_t>;
std::optional<ColumnSpan> selected_columns(const std::optional<vt::SelectionRange>& selection,
                                           std::int64_t line, std::size_t columns);

// Cells of one row that share their look: `length` cells from `column`, a wide character's
// two cells included. Runs cover the row without gaps.
struct TerminalRun {
    std::size_t column = 0;
    std::size_t length = 0;
    CellLook look;

    bool operator==(const TerminalRun&) const = default;
};

std::vector<TerminalRun> row_runs(const vt::ScreenRow& row, std::size_t columns, bool reverse_video,
                                  std::optional<ColumnSpan> selected);

// The cursor's shape at its cell, `origin` being the grid's top-left corner; `wide` when it
// stands on a wide character. Also drawn one past the last column (the basic screen's cursor
// after a full row).
orvo_ui::Rect cursor_rect(const vt::CursorState& cursor, orvo_ui::Point origin, bool wide);

// What was drawn for the rows of recent frames, by row version. A row is drawn again only
// when its version, the grid width, its selected columns, the screen's reverse mode or the
// device scale differ from what its layer was drawn with.
class TerminalRowCache {
  public:
    struct Key {
        std::uint64_t version = 0;
        std::size_t columns = 0;
        std::optional<ColumnSpan> selected;
        bool reverse_video = false;
        double scale = 1.0;

        bool operator==(const Key&) const = default;
    };

    // Row versions are unique within one terminal only: a cache that draws another terminal
    // (a new session) must forget the rows of the last one. Clears it when `owner` differs from
    // the last one named.
    void draw_for(std::uint64_t owner);
    // Starts a frame: rows not asked for until the next begin_frame are let go.
    void begin_frame();
    // The kept layer for the key, or null when it must be drawn.
    orvo_ui::Layer* find(const Key& key);
    orvo_ui::Layer& store(const Key& key, orvo_ui::Layer layer);
    // How many rows the last frame drew anew.
    std::size_t drawn() const { return drawn_; }
    std::size_t size() const { return rows_.size(); }

  private:
    struct Entry {
        Key key;
        orvo_ui::Layer layer;
        std::uint64_t frame = 0;
    };
    std::unordered_map<std::uint64_t, Entry> rows_;
    std::optional<std::uint64_t> owner_;
    std::uint64_t frame_ = 0;
    std::size_t drawn_ = 0;
};

// Fills `area` with the terminal background and draws the screen with its grid at the area's
// top-left corner plus the inset, clipped to the area: the rows the view shows (history rows
// on top while it looks back) from the cache where they are unchanged, the selection, the
// scroll bar while looking back, then the cursor.
void paint_terminal(orvo_ui::Canvas& canvas, const orvo_ui::text_render::TextRenderer& text,
                    const vt::Terminal& terminal, orvo_ui::Rect area, const TerminalViewState& view,
                    TerminalRowCache& cache);

}  // namespace remote
