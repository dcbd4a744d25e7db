#pragma once
// libvterm as the reference emulator: it is fed the same bytes as ours and read back as a
// snapshot. UTF-8 on and the alternate screen enabled, as xterm-256color programs expect.

#include <vterm.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "screen_snapshot.hpp"

namespace remote::test {

class LibvtermScreen {
  public:
    LibvtermScreen(int rows, int cols) : vt_(vterm_new(rows, cols)), rows_(rows), cols_(cols) {
        vterm_set_utf8(vt_.get(), 1);
        screen_ = vterm_obtain_screen(vt_.get());
        vterm_screen_enable_altscreen(screen_, 1);
        callbacks_.settermprop = &LibvtermScreen::on_property;
        callbacks_.sb_pushline = &LibvtermScreen::on_scrolled_out;
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }

    // libvterm calls back with this object's address: it stays where it was made.
    LibvtermScreen(const LibvtermScreen&) = delete;
    LibvtermScreen& operator=(const LibvtermScreen&) = delete;

    void feed(std::string_view bytes) {
        if (!bytes.empty()) {
            vterm_input_write(vt_.get(), bytes.data(), bytes.size());
        }
        vterm_screen_flush_damage(screen_);
    }

    ScreenSnapshot snapshot() const {
        ScreenSnapshot out;
        out.rows = rows_;
        out.cols = cols_;
        out.cells.resize(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_));
        SnapshotCell* next = out.cells.data();
        for (int row = 0; row < rows_; ++row) {
            for (int col = 0; col < cols_; ++col) {
                *next++ = cell(row, col);
            }
        }
        VTermPos cursor{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &cursor);
        out.cursor_row = cursor.row;
        out.cursor_col = cursor.col;
        out.cursor_visible = cursor_visible_;
        out.modes = modes_;
        return out;
    }

    // Rows that scrolled off the top of the primary screen, oldest first, from the given one on.
    std::size_t history_rows() const { return history_.size() / static_cast<std::size_t>(cols_); }
    ScreenSnapshot history(std::size_t from_row) const {
        ScreenSnapshot out;
        out.cols = cols_;
        from_row = std::min(from_row, history_rows());
        out.rows = static_cast<int>(history_rows() - from_row);
        const std::size_t first = from_row * static_cast<std::size_t>(cols_);
        out.cells.assign(history_.begin() + static_cast<std::ptrdiff_t>(first), history_.end());
        return out;
    }

  private:
    struct Free {
        void operator()(VTerm* vt) const { vterm_free(vt); }
    };

    static int on_property(VTermProp prop, VTermValue* value, void* self) {
        auto& screen = *static_cast<LibvtermScreen*>(self);
        switch (prop) {
            case VTERM_PROP_CURSORVISIBLE:
                screen.cursor_visible_ = value->boolean != 0;
                break;
            case VTERM_PROP_ALTSCREEN:
                screen.modes_.alternate_screen = value->boolean != 0;
                break;
            case VTERM_PROP_MOUSE:
                screen.modes_.mouse = value->number;
                break;
            case VTERM_PROP_CURSORSHAPE:
                screen.modes_.cursor_shape = value->number;
                break;
            case VTERM_PROP_REVERSE:
                screen.modes_.reverse_video = value->boolean != 0;
                break;
            case VTERM_PROP_TITLE:
                screen.modes_.title = value->string != nullptr ? value->string : "";
                break;
            default:
                break;
        }
        return 1;
    }

    static int on_scrolled_out(int cols, const VTermScreenCell* cells, void* self) {
        auto& screen = *static_cast<LibvtermScreen*>(self);
        for (int col = 0; col < screen.cols_; ++col) {
            screen.history_.push_back(col < cols ? convert(cells[col]) : SnapshotCell{});
        }
        return 1;
    }

    static SnapshotColour colour(const VTermColor& c, bool foreground) {
        if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
            return {};
        }
        if (VTERM_COLOR_IS_INDEXED(&c)) {
            return SnapshotColour::index(c.indexed.idx);
        }
        return SnapshotColour::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
    }

    SnapshotCell cell(int row, int col) const {
        VTermScreenCell in{};
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &in);
        return convert(in);
    }

    static SnapshotCell convert(const VTermScreenCell& in) {
        SnapshotCell out;
        if (in.chars[0] == static_cast<std::uint32_t>(-1)) {
            // The right half of a wide character.
            out.text = CellText();
            out.width = 0;
        } else {
            if (in.chars[0] != 0) {
                out.text = CellText();
                for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && in.chars[i] != 0; ++i) {
                    out.text.push(static_cast<char32_t>(in.chars[i]));
                }
            }
            out.width = in.width;
        }
        out.fg = colour(in.fg, true);
        out.bg = colour(in.bg, false);
        const auto& a = in.attrs;
        out.attributes = static_cast<std::uint16_t>(
            (a.bold ? kBold : 0) | (a.italic ? kItalic : 0) | (a.underline ? kUnderline : 0) |
            (a.blink ? kBlink : 0) | (a.reverse ? kReverse : 0) | (a.strike ? kStrike : 0));
        return out;
    }

    std::unique_ptr<VTerm, Free> vt_;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    int rows_;
    int cols_;
    bool cursor_visible_ = true;
    SnapshotModes modes_;
    std::vector<SnapshotCell> history_;  // cols_ cells a row
};

}  // namespace remote::test
