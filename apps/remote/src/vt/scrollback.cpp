#include "vt/scrollback.hpp"

#include <utility>

namespace remote::vt {

namespace {

// Cells up to the last one that is not a default blank.
std::size_t trimmed_length(const ScreenRow& row) {
    std::size_t n = row.cells.size();
    while (n > 0 && row.cells[n - 1] == ScreenCell{}) {
        --n;
    }
    if (!row.marks.empty()) {
        n = std::max<std::size_t>(n, row.marks.back().column + 1u);
    }
    return n;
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
    stored.runs.clear();
    for (std::size_t c = 0; c < length; ++c) {
        const ScreenCell& cell = row.cells[c];
        stored.chars[c] = cell.ch;
        const Style style = cell.style();
        if (stored.runs.empty() ? style != Style() : stored.runs.back().style != style) {
            stored.runs.push_back({static_cast<std::uint16_t>(c), style});
        }
    }
    stored.marks = row.marks;
    stored.wrapped = row.wrapped;
    stored.version = row.version;
    rows_.push_back(std::move(stored));
}

ScreenRow Scrollback::expand(const StoredRow& stored) {
    ScreenRow row;
    row.cells.resize(stored.chars.size());
    std::size_t run = 0;
    Style style;
    for (std::size_t c = 0; c < stored.chars.size(); ++c) {
        if (run < stored.runs.size() && stored.runs[run].column == c) {
            style = stored.runs[run].style;
            ++run;
        }
        ScreenCell& cell = row.cells[c];
        cell.ch = stored.chars[c];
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
        bytes += sizeof(StoredRow) + row.chars.capacity() * sizeof(char32_t) +
                 row.runs.capacity() * sizeof(StyleRun) +
                 row.marks.capacity() * sizeof(CombiningMark);
    }
    return bytes;
}

}  // namespace remote::vt
