#include "vt/char_width.hpp"

#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace remote::vt {

namespace {

constexpr char32_t kTableEnd = 0x10000;
constexpr char32_t kLast = 0x10FFFF;

// Widths below kTableEnd by direct lookup, above it as ranges of width other than 1.
struct Widths {
    std::array<std::uint8_t, kTableEnd> table{};
    struct Range {
        char32_t first;
        char32_t last;
        std::uint8_t width;
    };
    std::vector<Range> ranges;
};

int system_width(char32_t c) {
    const int w = ::wcwidth(static_cast<wchar_t>(c));
    return w < 0 ? 1 : std::min(w, 2);
}

// wcwidth answers by the thread's locale; a UTF-8 one is used just while the tables are built,
// so the program's own locale is left alone.
Widths build() {
    Widths widths;
    locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (utf8 == nullptr) {
        utf8 = ::newlocale(LC_CTYPE_MASK, "en_US.UTF-8", nullptr);
    }
    if (utf8 == nullptr) {
        widths.table.fill(1);  // no UTF-8 locale: one cell for every character
        return widths;
    }
    const locale_t before = ::uselocale(utf8);
    for (char32_t c = 0; c < kTableEnd; ++c) {
        widths.table[c] = static_cast<std::uint8_t>(system_width(c));
    }
    for (char32_t c = kTableEnd; c <= kLast; ++c) {
        const auto w = static_cast<std::uint8_t>(system_width(c));
        if (w == 1) {
            continue;
        }
        if (!widths.ranges.empty() && widths.ranges.back().last + 1 == c &&
            widths.ranges.back().width == w) {
            widths.ranges.back().last = c;
        } else {
            widths.ranges.push_back({c, c, w});
        }
    }
    ::uselocale(before);
    ::freelocale(utf8);
    return widths;
}

const Widths& widths() {
    static const Widths built = build();
    return built;
}

}  // namespace

int char_width(char32_t c) {
    if (c < kTableEnd) {
        return widths().table[c];
    }
    if (c > kLast) {
        return 1;
    }
    const auto& ranges = widths().ranges;
    const auto it =
        std::upper_bound(ranges.begin(), ranges.end(), c,
                         [](char32_t v, const Widths::Range& r) { return v < r.first; });
    if (it == ranges.begin()) {
        return 1;
    }
    const auto& range = *(it - 1);
    return c <= range.last ? range.width : 1;
}

}  // namespace remote::vt
