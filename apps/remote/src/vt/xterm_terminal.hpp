#pragma once
// The full terminal: what programs expect of xterm-256color. Scroll regions, the alternate
// screen, insert and delete, tab stops, line drawing, 256 and 24-bit colours, wide characters
// and combining marks, mouse / paste / focus modes, replies to queries, a title, scrollback.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vt/grid.hpp"
#include "vt/parser.hpp"
#include "vt/scrollback.hpp"
#include "vt/terminal.hpp"

namespace remote::vt {

class XtermTerminal final : public Terminal {
  public:
    // A zero size is raised to 1.
    XtermTerminal(std::uint16_t columns, std::uint16_t rows,
                  std::size_t scrollback_rows = kScrollbackRows);

    void feed(std::span<const std::uint8_t> bytes) override;
    using Terminal::feed;
    void resize(std::uint16_t columns, std::uint16_t rows) override;

    std::size_t columns() const override { return columns_; }
    std::size_t row_count() const override { return rows_; }
    const ScreenRow& row(std::size_t index) const override { return grid()[index]; }

    std::size_t scrollback_size() const override { return scrollback_.size(); }
    ScreenRow scrollback_row(std::size_t age) const override { return scrollback_.at(age); }
    std::uint64_t scrolled_out() const override { return scrollback_.pushed(); }

    CursorState cursor() const override;
    Modes modes() const override { return modes_; }
    std::string_view title() const override { return title_; }
    std::uint64_t bells() const override { return bells_; }
    std::string take_replies() override;
    void set_default_colors(Rgb foreground, Rgb background) override;

    // The pen printing uses now (for tests and the oracle comparison).
    const Style& pen() const { return pen_; }
    const Scrollback& scrollback() const { return scrollback_; }

  private:
    friend class Parser;

    // Parser callbacks.
    void print_ascii(const std::uint8_t* bytes, std::size_t count);
    void print(char32_t c);
    void execute(char32_t code);
    void csi_dispatch(const CsiSequence& sequence);
    void esc_dispatch(const CsiIntermediates& intermediates, std::uint8_t final_byte);
    void osc_dispatch(std::string_view command, bool ended_by_bel);

    struct SavedCursor {
        std::size_t column = 0;
        std::size_t row = 0;
        bool wrap_pending = false;
        Style pen;
        bool origin_mode = false;
        std::array<bool, 2> graphics_sets{};  // G0, G1 hold DEC special graphics
        std::uint8_t shift = 0;               // GL is G0 or G1
    };

    Grid& grid() { return alternate_active_ ? alternate_ : primary_; }
    const Grid& grid() const { return alternate_active_ ? alternate_ : primary_; }
    ScreenRow& touch(std::size_t row);  // a row about to change: new version

    // Cursor and scrolling.
    void line_feed();
    void reverse_index();
    void scroll_up(std::size_t top, std::size_t bottom, std::size_t count);
    void scroll_down(std::size_t top, std::size_t bottom, std::size_t count);
    void move_to(std::size_t column, std::size_t row);
    void move_to_origin_relative(std::size_t column, std::size_t row);
    void carriage_return();
    void tab_forward(std::size_t count);
    void tab_backward(std::size_t count);

    // Editing.
    void put_wide(char32_t c, int width);
    void add_combining(char32_t mark);
    void erase_cells(std::size_t row, std::size_t from, std::size_t to);  // [from, to)
    void erase_in_display(std::uint16_t mode);
    void erase_in_line(std::uint16_t mode);
    void insert_cells(std::size_t count);
    void delete_cells(std::size_t count);
    void insert_lines(std::size_t count);
    void delete_lines(std::size_t count);
    void repeat_last(std::size_t count);

    // Modes and state.
    void set_mode(const CsiSequence& sequence, bool on);
    void set_private_mode(std::uint16_t mode, bool on);
    void report_mode(const CsiSequence& sequence);
    void device_status(const CsiSequence& sequence);
    void device_attributes(const CsiSequence& sequence);
    void set_scroll_region(std::uint16_t top, std::uint16_t bottom);
    void set_cursor_style(std::uint16_t style);
    void save_cursor();
    void restore_cursor();
    void enter_alternate(bool clear, bool save);
    void leave_alternate(bool restore, bool clear = false);
    void soft_reset();
    void full_reset();
    void reset_tab_stops();

    // Resizing.
    void fit_width(ScreenRow& row);
    std::ptrdiff_t fit_height(Grid& grid, std::size_t new_rows, std::size_t cursor_row,
                              bool keep_history);
    std::ptrdiff_t fit_height(std::vector<ScreenRow>& rows, std::size_t new_rows,
                              std::size_t cursor_row, bool keep_history);

    std::size_t columns_;
    std::size_t rows_;
    Grid primary_;
    Grid alternate_;
    bool alternate_active_ = false;
    Scrollback scrollback_;
    std::uint64_t next_version_ = 1;

    // The cursor stays inside the grid; wrap_pending_ says the last column was just written
    // and the next printed character goes to the next line first (xterm's behaviour).
    std::size_t column_ = 0;
    std::size_t row_ = 0;
    bool wrap_pending_ = false;
    Style pen_;
    // The last printed character, for REP.
    char32_t last_printed_ = 0;

    std::size_t scroll_top_ = 0;
    std::size_t scroll_bottom_ = 0;  // inclusive
    std::vector<bool> tab_stops_;

    bool origin_mode_ = false;
    bool autowrap_ = true;
    bool insert_mode_ = false;
    bool newline_mode_ = false;  // LNM: LF also returns the carriage
    std::array<bool, 2> graphics_sets_{};
    std::uint8_t shift_ = 0;
    Modes modes_;
    bool cursor_visible_ = true;
    CursorShape cursor_shape_ = CursorShape::Block;
    bool cursor_blinking_ = false;

    SavedCursor saved_primary_;
    SavedCursor saved_alternate_;

    std::string title_;
    std::uint64_t bells_ = 0;
    std::string replies_;
    Rgb default_fg_{0xE6, 0xE6, 0xE6};
    Rgb default_bg_{0x10, 0x10, 0x10};

    Parser parser_;
};

}  // namespace remote::vt
