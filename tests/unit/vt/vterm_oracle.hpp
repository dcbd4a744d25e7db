#pragma once
// libvterm as an oracle: the same bytes fed to its screen, and the cells where it and the full
// terminal disagree, written out readably.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <vterm.h>
}

#include "screen_text.hpp"
#include "vt/terminal.hpp"

namespace remote::test {

class VtermOracle {
  public:
    VtermOracle(int columns, int rows) : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~VtermOracle() { vterm_free(vt_); }
    VtermOracle(const VtermOracle&) = delete;
    VtermOracle& operator=(const VtermOracle&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        return cell;
    }
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

  private:
    VTerm* vt_;
    VTermScreen* screen_;
};

inline vt::Color oracle_colour(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
        return vt::Color();
    }
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        return vt::Color::palette(c.indexed.idx);
    }
    return vt::Color::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

inline std::string describe(char32_t ch, vt::Color fg, vt::Color bg, std::uint16_t attrs) {
    std::string out = "'";
    append_utf8(out, ch);
    return out + "' fg " + std::to_string(fg.bits()) + " bg " + std::to_string(bg.bits()) +
           " attrs " + std::to_string(attrs);
}

// The attributes libvterm knows, in our bits.
inline std::uint16_t oracle_attrs(const VTermScreenCellAttrs& a) {
    std::uint16_t bits = 0;
    bits |= a.bold ? vt::attr::kBold : 0;
    bits |= a.italic ? vt::attr::kItalic : 0;
    bits |= a.underline == VTERM_UNDERLINE_DOUBLE ? vt::attr::kDoubleUnderline
            : a.underline != 0                    ? vt::attr::kUnderline
                                                  : 0;
    bits |= a.blink ? vt::attr::kBlink : 0;
    bits |= a.reverse ? vt::attr::kReverse : 0;
    bits |= a.strike ? vt::attr::kStrike : 0;
    return bits;
}

// Every cell (and the cursor) where the terminal differs from libvterm; empty when they agree.
// Attributes libvterm 0.1 does not have (dim, invisible, overline) are left out.
inline std::vector<std::string> oracle_differences(const vt::Terminal& terminal,
                                                   const VtermOracle& oracle) {
    constexpr std::uint16_t kCompared = vt::attr::kBold | vt::attr::kItalic | vt::attr::kUnderline |
                                        vt::attr::kDoubleUnderline | vt::attr::kBlink |
                                        vt::attr::kReverse | vt::attr::kStrike;
    std::vector<std::string> out;
    for (std::size_t r = 0; r < terminal.row_count(); ++r) {
        const vt::ScreenRow& row = terminal.row(r);
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const vt::ScreenCell& ours = row.cells[c];
            const VTermScreenCell theirs = oracle.cell(static_cast<int>(r), static_cast<int>(c));
            if (ours.width == 0 && theirs.chars[0] == 0xFFFFFFFFu) {
                continue;  // both: the second half of a wide character
            }
            const char32_t their_ch = theirs.chars[0] == 0 ? U' ' : theirs.chars[0];
            const vt::Color their_fg = oracle_colour(theirs.fg, true);
            const vt::Color their_bg = oracle_colour(theirs.bg, false);
            const std::uint16_t their_attrs = oracle_attrs(theirs.attrs);
            const std::uint16_t our_attrs = ours.attrs & kCompared;
            if (ours.ch != their_ch || ours.fg != their_fg || ours.bg != their_bg ||
                our_attrs != their_attrs || (ours.width == 2) != (theirs.width == 2)) {
                out.push_back("row " + std::to_string(r) + " column " + std::to_string(c) +
                              ": ours " + describe(ours.ch, ours.fg, ours.bg, our_attrs) +
                              " width " + std::to_string(ours.width) + ", libvterm " +
                              describe(their_ch, their_fg, their_bg, their_attrs) + " width " +
                              std::to_string(static_cast<int>(theirs.width)));
            }
        }
    }
    const VTermPos pos = oracle.cursor();
    const vt::CursorState cursor = terminal.cursor();
    if (static_cast<int>(cursor.row) != pos.row || static_cast<int>(cursor.column) != pos.col) {
        out.push_back("cursor: ours " + std::to_string(cursor.column) + "," +
                      std::to_string(cursor.row) + ", libvterm " + std::to_string(pos.col) + "," +
                      std::to_string(pos.row));
    }
    return out;
}

}  // namespace remote::test
