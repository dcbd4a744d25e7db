#pragma once
// What a terminal session's view reads and drives, whichever emulator is behind it: the full
// xterm-compatible one, or the small fixed 80×24 screen kept for REMOTE_TERMINAL=basic.
//
// Everything here runs on the UI thread: the session feeds the bytes that arrived, the view
// reads rows and the cursor, and the session drains the replies into its input queue.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vt/color.hpp"
#include "vt/screen_row.hpp"

namespace remote::vt {

enum class CursorShape : std::uint8_t { Block, Underline, Bar };

struct CursorState {
    // The cell the cursor is on. The full terminal keeps it inside the grid (after the last
    // column was written the cursor stays on it with a wrap pending); the basic screen may
    // report column == columns, one past the last column.
    std::size_t column = 0;
    std::size_t row = 0;
    bool visible = true;
    CursorShape shape = CursorShape::Block;
    bool blinking = false;

    bool operator==(const CursorState&) const = default;
};

// Which pointer events the program wants reported.
enum class MouseTracking : std::uint8_t {
    Off,
    Clicks,  // 1000: presses, releases and the wheel
    Drags,   // 1002: and motion while a button is held
    Motion,  // 1003: and all motion
};

// How pointer reports are written.
enum class MouseEncoding : std::uint8_t {
    Default,  // ESC [ M and three bytes (positions up to 223)
    Sgr,      // 1006: ESC [ < b ; x ; y M/m
};

// The modes that change what the view draws or what keys, pointer and paste send.
struct Modes {
    bool application_cursor = false;  // DECCKM: arrows send ESC O A
    bool application_keypad = false;  // DECKPAM: keypad sends ESC O sequences
    bool bracketed_paste = false;     // 2004
    bool focus_reporting = false;     // 1004
    MouseTracking mouse = MouseTracking::Off;
    MouseEncoding mouse_encoding = MouseEncoding::Default;
    bool alternate_screen = false;  // 47/1047/1049: the alternate grid is shown
    bool reverse_video = false;     // DECSCNM: draw the whole screen with fg and bg swapped

    bool operator==(const Modes&) const = default;
};

class Terminal {
  public:
    virtual ~Terminal() = default;

    // Runs bytes through the emulator. Any bytes are fine: malformed input is drawn as U+FFFD
    // or ignored, never an error; a character or sequence cut between calls is completed by
    // the next call.
    virtual void feed(std::span<const std::uint8_t> bytes) = 0;
    void feed(std::string_view bytes) {
        feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }

    // A new grid size (a zero is raised to 1). The cursor's row stays on screen; rows that
    // leave the top go to the scrollback. The basic screen has a fixed size and ignores this.
    virtual void resize(std::uint16_t columns, std::uint16_t rows) = 0;

    virtual std::size_t columns() const = 0;
    virtual std::size_t row_count() const = 0;
    // Screen row 0 is the top; index < row_count(). The reference stays valid until the next
    // feed or resize.
    virtual const ScreenRow& row(std::size_t index) const = 0;

    // Rows that scrolled off the top of the primary screen, at most a fixed number (the oldest
    // go first). Age 0 is the newest, the row just above screen row 0.
    virtual std::size_t scrollback_size() const = 0;
    virtual ScreenRow scrollback_row(std::size_t age) const = 0;
    // How many rows ever went into the scrollback: a view that keeps a position in the history
    // moves it by the growth of this count.
    virtual std::uint64_t scrolled_out() const = 0;

    virtual CursorState cursor() const = 0;
    virtual Modes modes() const = 0;
    // The window title the program set (OSC 0 or 2), UTF-8 without control characters; empty
    // when none was set.
    virtual std::string_view title() const = 0;
    // Counts BEL codes received, so that a view can show a bell once per new count.
    virtual std::uint64_t bells() const = 0;

    // Bytes the terminal must send back to the program (device attributes, cursor reports,
    // colour and mode queries), in order; taking them empties the store. The session offers
    // them to its input queue; they are never sent from inside feed.
    virtual std::string take_replies() = 0;

    // The colours the view draws default foreground and background in, so that colour queries
    // (OSC 10 and 11) get the true answer.
    virtual void set_default_colors(Rgb foreground, Rgb background) = 0;
};

enum class TerminalKind : std::uint8_t { Xterm, Basic };

// The emulator REMOTE_TERMINAL names: "basic" for the small screen, anything else (or unset,
// nullptr) for the full terminal.
TerminalKind terminal_kind(const char* remote_terminal);

// The full terminal keeps this many rows of scrollback.
inline constexpr std::size_t kScrollbackRows = 10000;

// A zero size is raised to 1; the basic screen is always created at the given size and keeps it.
std::unique_ptr<Terminal> make_terminal(TerminalKind kind, std::uint16_t columns,
                                        std::uint16_t rows);

}  // namespace remote::vt
