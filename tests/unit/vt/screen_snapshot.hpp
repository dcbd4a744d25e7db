#pragma once
// A terminal screen reduced to what a user sees: per cell the characters, width, colours and
// attributes, and the cursor. Two emulators fed the same bytes are compared through it, so it
// belongs to neither of them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "screen_text.hpp"

namespace remote::test {

struct SnapshotColour {
    enum class Kind : std::uint8_t { Default, Index, Rgb };
    Kind kind = Kind::Default;
    std::uint32_t value = 0;  // the palette index, or 0xRRGGBB

    static SnapshotColour index(std::uint32_t i) { return {Kind::Index, i}; }
    static SnapshotColour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {Kind::Rgb, (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b};
    }
    friend bool operator==(const SnapshotColour&, const SnapshotColour&) = default;
};

// Attribute bits both emulators can report.
enum SnapshotAttribute : std::uint16_t {
    kBold = 1 << 0,
    kItalic = 1 << 1,
    kUnderline = 1 << 2,
    kBlink = 1 << 3,
    kReverse = 1 << 4,
    kStrike = 1 << 5,
};

// A cell's base character and its combining marks, as many as libvterm keeps. A plain value, so
// that snapshots of large screens are cheap to take and compare.
class CellText {
  public:
    static constexpr std::size_t kCapacity = 6;

    CellText() = default;
    explicit CellText(std::u32string_view text) {
        for (char32_t c : text) {
            push(c);
        }
    }
    void push(char32_t c) {
        if (size_ < kCapacity) {
            chars_[size_++] = c;
        }
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char32_t* begin() const { return chars_.data(); }
    const char32_t* end() const { return chars_.data() + size_; }
    friend bool operator==(const CellText&, const CellText&) = default;

  private:
    std::array<char32_t, kCapacity> chars_{};
    std::uint8_t size_ = 0;
};

struct SnapshotCell {
    // Empty on the right half of a wide character.
    CellText text = CellText(U" ");
    int width = 1;  // 2 for a wide character, 0 for the cell its right half covers
    SnapshotColour fg;
    SnapshotColour bg;
    std::uint16_t attributes = 0;
    friend bool operator==(const SnapshotCell&, const SnapshotCell&) = default;
};

// The state besides the cells that the view and the input routing follow. Cursor blinking is
// left out: libvterm starts blinking, xterm (and we) steady.
struct SnapshotModes {
    bool alternate_screen = false;
    int mouse = 0;         // 0 off, 1 clicks, 2 and drags, 3 and all motion
    int cursor_shape = 1;  // 1 block, 2 underline, 3 bar
    bool reverse_video = false;
    std::string title;
    friend bool operator==(const SnapshotModes&, const SnapshotModes&) = default;
};

inline std::string describe(const SnapshotModes& modes) {
    std::ostringstream out;
    out << (modes.alternate_screen ? "alternate" : "primary") << " screen, mouse " << modes.mouse
        << ", cursor shape " << modes.cursor_shape << (modes.reverse_video ? ", reverse" : "")
        << ", title \"" << modes.title << "\"";
    return out.str();
}

struct ScreenSnapshot {
    int rows = 0;
    int cols = 0;
    std::vector<SnapshotCell> cells;  // row after row
    int cursor_row = 0;
    int cursor_col = 0;
    bool cursor_visible = true;
    SnapshotModes modes;

    const SnapshotCell& at(int row, int col) const {
        return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) +
                     static_cast<std::size_t>(col)];
    }
};

inline std::string describe(const SnapshotColour& colour) {
    std::ostringstream out;
    switch (colour.kind) {
        case SnapshotColour::Kind::Default:
            return "default";
        case SnapshotColour::Kind::Index:
            out << "index " << colour.value;
            return out.str();
        case SnapshotColour::Kind::Rgb:
            out << "#" << std::hex;
            out.width(6);
            out.fill('0');
            out << colour.value;
            return out.str();
    }
    return "?";
}

inline std::string describe_attributes(std::uint16_t bits) {
    static constexpr std::pair<std::uint16_t, const char*> kNames[] = {
        {kBold, "bold"},   {kItalic, "italic"},   {kUnderline, "underline"},
        {kBlink, "blink"}, {kReverse, "reverse"}, {kStrike, "strike"},
    };
    std::string out;
    for (const auto& [bit, name] : kNames) {
        if (bits & bit) {
            out += out.empty() ? "" : "+";
            out += name;
        }
    }
    return out.empty() ? "plain" : out;
}

inline std::string describe(const SnapshotCell& cell) {
    std::ostringstream out;
    out << "'";
    for (char32_t c : cell.text) {
        if (c < 0x20 || c == 0x7F) {
            out << "\\x" << std::hex << static_cast<unsigned>(c) << std::dec;
        } else {
            std::string utf8;
            append_utf8(utf8, c);
            out << utf8;
        }
    }
    out << "'";
    if (cell.text.size() > 1) {
        out << " (" << cell.text.size() - 1 << " combining)";
    }
    out << " w" << cell.width << " fg " << describe(cell.fg) << " bg " << describe(cell.bg) << " "
        << describe_attributes(cell.attributes);
    return out.str();
}

// One row as text, wide characters once, for showing the context of a difference.
inline std::string row_text(const ScreenSnapshot& screen, int row) {
    std::string out;
    for (int col = 0; col < screen.cols; ++col) {
        for (char32_t c : screen.at(row, col).text) {
            append_utf8(out, c);
        }
    }
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

struct CellDifference {
    int row = 0;
    int col = 0;
    SnapshotCell ours;
    SnapshotCell reference;
};

struct SnapshotDifferences {
    std::vector<CellDifference> cells;
    bool cursor_differs = false;
    bool modes_differ = false;
    bool empty() const { return cells.empty() && !cursor_differs && !modes_differ; }
};

// What of a cell a user can see. A blank shows its background and any line through or under it,
// but not its foreground colour, boldness, slant or blinking, unless it is reversed (then the
// foreground is what shows). Emulators differ in what they keep there: libvterm fills erased
// cells with the pen's foreground too, and curses programs erase with bold or coloured blanks
// knowing that nothing of it shows.
inline SnapshotCell visible_part(SnapshotCell cell) {
    if (cell.text == CellText(U" ") && (cell.attributes & kReverse) == 0) {
        cell.fg = {};
        cell.attributes &= kUnderline | kStrike;
    }
    return cell;
}

inline SnapshotDifferences compare(const ScreenSnapshot& ours, const ScreenSnapshot& reference) {
    SnapshotDifferences out;
    for (int row = 0; row < reference.rows && row < ours.rows; ++row) {
        for (int col = 0; col < reference.cols && col < ours.cols; ++col) {
            if (!(visible_part(ours.at(row, col)) == visible_part(reference.at(row, col)))) {
                out.cells.push_back({row, col, ours.at(row, col), reference.at(row, col)});
            }
        }
    }
    out.cursor_differs = ours.cursor_row != reference.cursor_row ||
                         ours.cursor_col != reference.cursor_col ||
                         ours.cursor_visible != reference.cursor_visible;
    out.modes_differ = !(ours.modes == reference.modes);
    return out;
}

inline std::string describe_cursor(const ScreenSnapshot& screen) {
    std::ostringstream out;
    out << "row " << screen.cursor_row << " col " << screen.cursor_col
        << (screen.cursor_visible ? " visible" : " hidden");
    return out.str();
}

// A readable report: the first few differing cells with their rows as text on both sides.
inline std::string report(const SnapshotDifferences& differences, const ScreenSnapshot& ours,
                          const ScreenSnapshot& reference, std::size_t limit = 8) {
    std::ostringstream out;
    if (ours.rows != reference.rows || ours.cols != reference.cols) {
        out << "  size: ours " << ours.cols << "x" << ours.rows << ", libvterm " << reference.cols
            << "x" << reference.rows << "\n";
    }
    if (differences.modes_differ) {
        out << "  modes: ours " << describe(ours.modes) << "; libvterm "
            << describe(reference.modes) << "\n";
    }
    if (differences.cursor_differs) {
        out << "  cursor: ours " << describe_cursor(ours) << ", libvterm "
            << describe_cursor(reference) << "\n";
    }
    int last_row = -1;
    for (std::size_t i = 0; i < differences.cells.size() && i < limit; ++i) {
        const CellDifference& d = differences.cells[i];
        if (d.row != last_row) {
            out << "  row " << d.row << " ours    : \"" << row_text(ours, d.row) << "\"\n"
                << "  row " << d.row << " libvterm: \"" << row_text(reference, d.row) << "\"\n";
            last_row = d.row;
        }
        out << "    col " << d.col << ": ours " << describe(d.ours) << " | libvterm "
            << describe(d.reference) << "\n";
    }
    if (differences.cells.size() > limit) {
        out << "  ... and " << differences.cells.size() - limit << " more cells differ\n";
    }
    return out.str();
}

}  // namespace remote::test
