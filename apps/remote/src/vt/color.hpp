#pragma once
// Colours of the full terminal: the default colour, one of 256 palette entries, or a 24-bit
// colour given by the program.

#include <cstdint>

namespace remote::vt {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    constexpr bool operator==(const Rgb&) const = default;
};

// Packed into one 32-bit word so that a cell stays small: the top byte says which kind of
// colour it is, the low 24 bits hold the palette index or the red, green and blue bytes.
class Color {
  public:
    enum class Kind : std::uint8_t { Default = 0, Palette = 1, Rgb = 2 };

    constexpr Color() = default;
    static constexpr Color palette(std::uint8_t index) {
        return Color((std::uint32_t{1} << 24) | index);
    }
    static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return Color((std::uint32_t{2} << 24) | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) |
                     b);
    }

    constexpr Kind kind() const { return static_cast<Kind>(bits_ >> 24); }
    constexpr bool is_default() const { return bits_ == 0; }
    // Meaningful for Kind::Palette only.
    constexpr std::uint8_t index() const { return static_cast<std::uint8_t>(bits_); }
    // Meaningful for Kind::Rgb only.
    constexpr Rgb rgb() const {
        return {static_cast<std::uint8_t>(bits_ >> 16), static_cast<std::uint8_t>(bits_ >> 8),
                static_cast<std::uint8_t>(bits_)};
    }
    constexpr std::uint32_t bits() const { return bits_; }

    constexpr bool operator==(const Color&) const = default;

  private:
    constexpr explicit Color(std::uint32_t bits) : bits_(bits) {}
    std::uint32_t bits_ = 0;  // 0 is the default colour, so zero-filled cells are default
};

// The colour xterm gives palette entries 16 to 255: a 6×6×6 cube, then 24 greys. Entries 0 to
// 15 are the theme's and are not answered here (the result for them is black).
constexpr Rgb xterm_palette_rgb(std::uint8_t index) {
    if (index < 16) {
        return {};
    }
    if (index < 232) {
        const int i = index - 16;
        constexpr auto level = [](int v) {
            return static_cast<std::uint8_t>(v == 0 ? 0 : 55 + v * 40);
        };
        return {level(i / 36), level((i / 6) % 6), level(i % 6)};
    }
    const auto grey = static_cast<std::uint8_t>(8 + (index - 232) * 10);
    return {grey, grey, grey};
}

}  // namespace remote::vt
