#include "vt/scrollback.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace remote::vt {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{256} << 10;
// Blocks kept for reuse after they emptied; more are given back.
constexpr std::size_t kSpareBlocks = 2;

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
    const ScreenCell* cells = row.cells.data();
    std::size_t n = row.cells.size();
    while (n > 0) {
        const CellWords w = words_of(cells[n - 1]);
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

}  // namespace

std::uint8_t* Scrollback::reserve(std::size_t bytes, std::uint64_t& block, std::uint32_t& offset) {
    if (blocks_.empty() || used_in_last_ + bytes > blocks_.back().size()) {
        std::vector<std::uint8_t> fresh;
        if (!spare_.empty() && spare_.back().size() >= bytes) {
            fresh = std::move(spare_.back());
            spare_.pop_back();
        } else {
            fresh.resize(std::max(kBlockBytes, bytes));
        }
        if (blocks_.empty()) {
            first_block_ = pushed_;  // any number works; it only has to increase
        }
        blocks_.push_back(std::move(fresh));
        used_in_last_ = 0;
    }
    block = first_block_ + blocks_.size() - 1;
    offset = static_cast<std::uint32_t>(used_in_last_);
    return blocks_.back().data() + used_in_last_;
}

void Scrollback::push(const ScreenRow& row) {
    if (capacity_ == 0) {
        return;
    }
    ++pushed_;
    const std::size_t length = trimmed_length(row);

    // Runs of one style, and whether every character fits a byte.
    runs_.clear();
    std::uint64_t style_low = 0;  // the default style, as the words hold it
    std::uint64_t style_high = kBlankWords.high & kStyleHighBits;
    std::uint64_t all_chars = 0;
    const ScreenCell* const cells = row.cells.data();
    for (std::size_t c = 0; c < length; ++c) {
        const CellWords w = words_of(cells[c]);
        all_chars |= w.low;
        if (((w.low ^ style_low) >> 32) != 0 || ((w.high ^ style_high) & kStyleHighBits) != 0)
            [[unlikely]] {
            style_low = w.low;
            style_high = w.high;
            runs_.push_back({static_cast<std::uint16_t>(c), cells[c].style()});
        }
    }
    all_chars &= 0xFFFFFFFFu;
    const bool wide = all_chars > 0xFF;
    const std::size_t char_bytes = wide ? length * 4 : length;
    const std::size_t run_bytes = runs_.size() * sizeof(StyleRun);
    const std::size_t mark_bytes = row.marks.size() * sizeof(CombiningMark);
    // Keep the runs and marks aligned for their copies back out.
    const std::size_t padded_chars = (char_bytes + 7) & ~std::size_t{7};

    RowRef ref;
    std::uint8_t* out = reserve(padded_chars + run_bytes + mark_bytes, ref.block, ref.offset);
    if (wide) {
        for (std::size_t c = 0; c < length; ++c) {
            std::memcpy(out + c * 4, &cells[c].ch, 4);
        }
    } else {
        for (std::size_t c = 0; c < length; ++c) {
            out[c] = static_cast<std::uint8_t>(cells[c].ch);
        }
    }
    if (run_bytes != 0) {
        std::memcpy(out + padded_chars, runs_.data(), run_bytes);
    }
    if (mark_bytes != 0) {
        std::memcpy(out + padded_chars + run_bytes, row.marks.data(), mark_bytes);
    }
    used_in_last_ += padded_chars + run_bytes + mark_bytes;

    ref.version = row.version;
    ref.length = static_cast<std::uint32_t>(length);
    ref.runs = static_cast<std::uint32_t>(runs_.size());
    ref.marks = static_cast<std::uint32_t>(row.marks.size());
    ref.wide_chars = wide;
    ref.wrapped = row.wrapped;
    rows_.push_back(ref);
    if (rows_.size() > capacity_) {
        drop_oldest();
    }
}

void Scrollback::recycle_front_block() {
    if (spare_.size() < kSpareBlocks && blocks_.front().size() == kBlockBytes) {
        spare_.push_back(std::move(blocks_.front()));
    }
    blocks_.pop_front();
    ++first_block_;
}

void Scrollback::drop_oldest() {
    rows_.pop_front();
    if (rows_.empty()) {
        clear();
        return;
    }
    while (rows_.front().block > first_block_) {
        recycle_front_block();
    }
}

void Scrollback::clear() {
    rows_.clear();
    while (!blocks_.empty()) {
        recycle_front_block();
    }
    used_in_last_ = 0;
}

const std::uint8_t* Scrollback::data_of(const RowRef& ref) const {
    return blocks_[ref.block - first_block_].data() + ref.offset;
}

ScreenRow Scrollback::at(std::size_t age) const {
    if (age >= rows_.size()) {
        return {};
    }
    const RowRef& ref = rows_[rows_.size() - 1 - age];
    const std::uint8_t* data = data_of(ref);
    const std::size_t char_bytes = ref.wide_chars ? ref.length * 4u : ref.length;
    const std::size_t padded_chars = (char_bytes + 7) & ~std::size_t{7};

    std::vector<StyleRun> runs(ref.runs);
    if (ref.runs != 0) {
        std::memcpy(runs.data(), data + padded_chars, ref.runs * sizeof(StyleRun));
    }
    ScreenRow row;
    row.marks.resize(ref.marks);
    if (ref.marks != 0) {
        std::memcpy(row.marks.data(), data + padded_chars + ref.runs * sizeof(StyleRun),
                    ref.marks * sizeof(CombiningMark));
    }
    row.cells.resize(ref.length);
    std::size_t run = 0;
    Style style;
    for (std::size_t c = 0; c < ref.length; ++c) {
        if (run < runs.size() && runs[run].column == c) {
            style = runs[run].style;
            ++run;
        }
        ScreenCell& cell = row.cells[c];
        if (ref.wide_chars) {
            std::memcpy(&cell.ch, data + c * 4, 4);
        } else {
            cell.ch = data[c];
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
    row.wrapped = ref.wrapped;
    row.version = ref.version;
    return row;
}

ScreenRow Scrollback::pop_newest() {
    if (rows_.empty()) {
        return {};
    }
    ScreenRow row = at(0);
    const RowRef ref = rows_.back();
    rows_.pop_back();
    // The newest row is the last thing written: its bytes, and any block after its own, are
    // given back.
    while (first_block_ + blocks_.size() - 1 > ref.block) {
        blocks_.pop_back();
    }
    used_in_last_ = ref.offset;
    if (rows_.empty()) {
        clear();
    }
    return row;
}

std::size_t Scrollback::memory_bytes() const {
    std::size_t bytes = rows_.size() * sizeof(RowRef);
    for (const auto& block : blocks_) {
        bytes += block.capacity();
    }
    for (const auto& block : spare_) {
        bytes += block.capacity();
    }
    return bytes;
}

}  // namespace remote::vt
