#include "vt/sgr.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace remote::vt {

namespace {

std::uint8_t byte_of(std::uint16_t v) {
    return static_cast<std::uint8_t>(std::min<std::uint16_t>(v, 255));
}

// An extended colour from sub-parameters: values = {38, 5, n} or {38, 2, [space,] r, g, b}.
std::optional<Color> colour_from_sub_parameters(std::span<const std::uint16_t> values) {
    if (values.size() >= 3 && values[1] == 5) {
        return Color::palette(byte_of(values[2]));
    }
    if (values.size() >= 6 && values[1] == 2) {
        return Color::rgb(byte_of(values[3]), byte_of(values[4]), byte_of(values[5]));
    }
    if (values.size() == 5 && values[1] == 2) {
        return Color::rgb(byte_of(values[2]), byte_of(values[3]), byte_of(values[4]));
    }
    return std::nullopt;
}

// An extended colour from separate parameters starting at i (the 38 or 48); advances i past
// what it used.
std::optional<Color> colour_from_parameters(const CsiParams& params, std::size_t& i) {
    const std::size_t rest = params.size() - i - 1;
    if (rest >= 2 && params.first(i + 1) == 5) {
        const Color c = Color::palette(byte_of(params.first(i + 2)));
        i += 2;
        return c;
    }
    if (rest >= 4 && params.first(i + 1) == 2) {
        const Color c = Color::rgb(byte_of(params.first(i + 2)), byte_of(params.first(i + 3)),
                                   byte_of(params.first(i + 4)));
        i += 4;
        return c;
    }
    // A malformed extended colour ends the sequence, as xterm does, so its numbers are not
    // read as other renditions.
    i = params.size();
    return std::nullopt;
}

std::optional<Color> extended_colour(const CsiParams& params, std::size_t& i) {
    const std::span<const std::uint16_t> values = params[i];
    if (values.size() > 1) {
        return colour_from_sub_parameters(values);
    }
    return colour_from_parameters(params, i);
}

void set_underline(Style& pen, std::span<const std::uint16_t> values) {
    pen.attrs &= static_cast<std::uint16_t>(~(attr::kUnderline | attr::kDoubleUnderline));
    const std::uint16_t kind = values.size() > 1 ? values[1] : 1;
    if (kind == 2) {
        pen.attrs |= attr::kDoubleUnderline;
    } else if (kind != 0) {
        pen.attrs |= attr::kUnderline;  // curly, dotted and dashed are drawn as a single line
    }
}

void set(Style& pen, std::uint16_t bits, bool on) {
    if (on) {
        pen.attrs |= bits;
    } else {
        pen.attrs &= static_cast<std::uint16_t>(~bits);
    }
}

void apply_one(const CsiParams& params, std::size_t& i, Style& pen) {
    const std::uint16_t v = params.first(i);
    switch (v) {
        case 0:
            pen = Style();
            return;
        case 1:
            return set(pen, attr::kBold, true);
        case 2:
            return set(pen, attr::kDim, true);
        case 3:
            return set(pen, attr::kItalic, true);
        case 4:
            return set_underline(pen, params[i]);
        case 5:
        case 6:
            return set(pen, attr::kBlink, true);
        case 7:
            return set(pen, attr::kReverse, true);
        case 8:
            return set(pen, attr::kInvisible, true);
        case 9:
            return set(pen, attr::kStrike, true);
        case 21:
            set(pen, attr::kUnderline, false);
            return set(pen, attr::kDoubleUnderline, true);
        case 22:
            return set(pen, attr::kBold | attr::kDim, false);
        case 23:
            return set(pen, attr::kItalic, false);
        case 24:
            return set(pen, attr::kUnderline | attr::kDoubleUnderline, false);
        case 25:
            return set(pen, attr::kBlink, false);
        case 27:
            return set(pen, attr::kReverse, false);
        case 28:
            return set(pen, attr::kInvisible, false);
        case 29:
            return set(pen, attr::kStrike, false);
        case 38:
            if (const auto c = extended_colour(params, i)) {
                pen.fg = *c;
            }
            return;
        case 39:
            pen.fg = Color();
            return;
        case 48:
            if (const auto c = extended_colour(params, i)) {
                pen.bg = *c;
            }
            return;
        case 49:
            pen.bg = Color();
            return;
        case 53:
            return set(pen, attr::kOverline, true);
        case 55:
            return set(pen, attr::kOverline, false);
        case 58:
            (void)extended_colour(params, i);  // underline colour: not drawn
            return;
        default:
            break;
    }
    if (v >= 30 && v <= 37) {
        pen.fg = Color::palette(static_cast<std::uint8_t>(v - 30));
    } else if (v >= 40 && v <= 47) {
        pen.bg = Color::palette(static_cast<std::uint8_t>(v - 40));
    } else if (v >= 90 && v <= 97) {
        pen.fg = Color::palette(static_cast<std::uint8_t>(v - 82));
    } else if (v >= 100 && v <= 107) {
        pen.bg = Color::palette(static_cast<std::uint8_t>(v - 92));
    }
}

}  // namespace

void apply_sgr(const CsiParams& params, Style& pen) {
    if (params.empty()) {
        pen = Style();
        return;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        apply_one(params, i, pen);
    }
}

}  // namespace remote::vt
