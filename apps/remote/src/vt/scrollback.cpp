#include "vt/scrollback.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace remote::vt {

namespace {

// A cell as two words: the character with the foreground, and the background with the
// attributes, width and padding.
struct CellWords {
    std::uint64_t low;
    std::uint64_t high;
};

CellWords words_of(const ScreenCell& cell) {
    CellWords w{};
    std::memcpy(&w.low, &cell, sizeof w.low);
    std::memcpy(&w.high, reinterpret_cast<const unsigned char*>(&cell) + 8, sizeof w.high);
    return w;
}

const CellWords kBlankWords = words_of(ScreenCell{});
// The bits of the high word that are style (background and attributes), not width.
constexpr std::uint64_t kStyleHighBits = 0x0000FFFFFFFFFFFFull;

// Cells up to the last one that is not a default blank (or that carries a mark).
std::size_t trimmed_length(const ScreenRow& row) {
    std::size_t n = row.cells.size();
    while (n > 0) {
        const CellWords w = words_of(row.cells[n - 1]);
        if (w.low != kBlankWords.low || w.high != kBlankWords.high) {
            break;
        }
        --n;
    }
    if (!row.marks.empty()) {
        n = std::max<std::size_t>(n, row.marks.back().column + 1u);
    }
    return n;
}

// The characters stored so far, rewritten four bytes each.
std::vector<std::uint8_t> widened(const std::vector<std::uint8_t>& narrow, std::size_t count,
                                  std::size_t length) {
    std::vector<std::uint8_t> wide(length * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t c = narrow[i];
        std::memcpy(wide.data() + i * 4, &c, 4);
    }
    return wide;
}

}  // namespace

void Scrollback::push(const ScreenRow& row) {
    if (capacity_ == 0) {
        return;
    }
    ++pushed_;
    StoredRow stored;
    if (rows_.size() == capacity_) {
        // Reuse the oldest row's buffers: at the cap, scrolling allocates nothing.
        stored = std::move(rows_.front());
        rows_.pop_front();
    }
    const std::size_t length = trimmed_length(row);
    stored.chars.resize(length);
    stored.wide_chars = false;
    stored.runs.clear();
    std::uint64_t style_low = 0;  // the default style, as the words hold it
    std::uint64_t style_high = kBlankWords.high & kStyleHighBits;
    for (std::size_t c = 0; c < length; ++c) {
        const ScreenCell& cell = row.cells[c];
        const CellWords w = words_of(cell);
        if (((w.low ^ style_low) >> 32) != 0 || ((w.high ^ style_high) & kStyleHighBits) != 0) {
            style_low = w.low;
            style_high = w.high;
            stored.runs.push_back({static_cast<std::uint16_t>(c), cell.style()});
        }
        if (!stored.wide_chars && cell.ch > 0xFF) {
            stored.chars = widened(stored.chars, c, length);
            stored.wide_chars = true;
        }
        if (stored.wide_chars) {
            std::memcpy(stored.chars.data() + c * 4, &cell.ch, 4);
        } else {
            stored.chars[c] = static_cast<std::uint8_t>(cell.ch);
        }
    }
    stored.marks = row.marks;
    stored.wrapped = row.wrapped;
    stored.version = row.version;
    rows_.push_back(std::move(stored));
}

ScreenRow Scrollback::expand(const StoredRow& stored) {
    ScreenRow row;
    const std::size_t length = stored.wide_chars ? stored.chars.size() / 4 : stored.chars.size();
    row.cells.resize(length);
    std::size_t run = 0;
    Style style;
    for (std::size_t c = 0; c < length; ++c) {
        if (run < stored.runs.size() && stored.runs[run].column == c) {
            style = stored.runs[run].style;
            ++run;
        }
        ScreenCell& cell = row.cells[c];
        if (stored.wide_chars) {
            std::memcpy(&cell.ch, stored.chars.data() + c * 4, 4);
        } else {
            cell.ch = stored.chars[c];
        }
        cell.fg = style.fg;
        cell.bg = style.bg;
        cell.attrs = style.attrs;
        if (cell.ch == 0) {
            cell.width = 0;
            if (c > 0) {
                row.cells[c - 1].width = 2;
            }
        }
    }
    row.marks = stored.marks;
    row.wrapped = stored.wrapped;
    row.version = stored.version;
    return row;
}

ScreenRow Scrollback::at(std::size_t age) const {
    if (age >= rows_.size()) {
        return {};
    }
    return expand(rows_[rows_.size() - 1 - age]);
}

ScreenRow Scrollback::pop_newest() {
    if (rows_.empty()) {
        return {};
    }
    ScreenRow row = expand(rows_.back());
    rows_.pop_back();
    return row;
}

std::size_t Scrollback::memory_bytes() const {
    std::size_t bytes = 0;
    for (const StoredRow& row : rows_) {
        bytes += sizeof(StoredRow) + row.chars.capacity() +
                 row.runs.capacity() * sizeof(StyleRun) +
                 row.marks.capacity() * sizeof(CombiningMark);
    }
    return bytes;
}

}  // namespace remote::vt
