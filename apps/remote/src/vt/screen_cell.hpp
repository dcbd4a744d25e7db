#pragma once
// One cell of the full terminal's grid: a character with its colours, attributes and width.

#include <cstdint>

#include "vt/color.hpp"

namespace remote::vt {

// Attribute bits of a cell (ScreenCell::attrs). Blink is kept so that programs can read it
// back, but nothing blinks.
namespace attr {
inline constexpr std::uint16_t kBold = 1 << 0;
inline constexpr std::uint16_t kDim = 1 << 1;
inline constexpr std::uint16_t kItalic = 1 << 2;
inline constexpr std::uint16_t kUnderline = 1 << 3;
inline constexpr std::uint16_t kDoubleUnderline = 1 << 4;
inline constexpr std::uint16_t kBlink = 1 << 5;
inline constexpr std::uint16_t kReverse = 1 << 6;
inline constexpr std::uint16_t kInvisible = 1 << 7;
inline constexpr std::uint16_t kStrike = 1 << 8;
inline constexpr std::uint16_t kOverline = 1 << 9;
}  // namespace attr

// What printing gives a cell besides its character: the pen.
struct Style {
    Color fg;
    Color bg;
    std::uint16_t attrs = 0;

    constexpr bool operator==(const Style&) const = default;
};

// 16 bytes, so that rows are written a cell per 128-bit store.
struct ScreenCell {
    // The base character. A wide character's second cell holds 0; an erased cell holds a space.
    char32_t ch = U' ';
    Color fg;
    Color bg;
    std::uint16_t attrs = 0;
    // 1 for an ordinary cell, 2 for the first cell of a wide character, 0 for its second cell
    // (draw nothing there: the first cell covers both).
    std::uint8_t width = 1;
    std::uint8_t reserved = 0;

    constexpr Style style() const { return {fg, bg, attrs}; }
    constexpr bool operator==(const ScreenCell&) const = default;
};

static_assert(sizeof(ScreenCell) == 16);

// A blank cell with the given background (erasing paints with the pen's background, as xterm).
constexpr ScreenCell blank_cell(Color bg = Color()) {
    ScreenCell cell;
    cell.bg = bg;
    return cell;
}

}  // namespace remote::vt
