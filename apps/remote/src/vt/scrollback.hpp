#pragma once
// Rows that scrolled off the top of the primary screen, newest last, at most a fixed number.
// A row is kept compactly: trailing default blanks dropped, its characters as one byte each
// while they are all below U+0100 (four bytes otherwise), and its colours and attributes as
// runs. 10,000 rows of plain text at 200 columns cost about 3 MB rather than the 32 MB of
// whole cells.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "vt/screen_row.hpp"

namespace remote::vt {

class Scrollback {
  public:
    explicit Scrollback(std::size_t capacity) : capacity_(capacity) {}

    std::size_t size() const { return rows_.size(); }
    std::size_t capacity() const { return capacity_; }
    // Rows ever pushed, including those dropped for the capacity.
    std::uint64_t pushed() const { return pushed_; }

    // Keeps the row as the newest; drops the oldest beyond the capacity.
    void push(const ScreenRow& row);
    // Age 0 is the newest row.
    ScreenRow at(std::size_t age) const;
    // Takes the newest row back out (a screen that grows taller pulls its rows back).
    ScreenRow pop_newest();
    void clear() { rows_.clear(); }

    // Heap bytes held by the kept rows, for the memory benchmark.
    std::size_t memory_bytes() const;

  private:
    struct StyleRun {
        std::uint16_t column = 0;  // the run reaches to the next run's column
        Style style;
    };
    struct StoredRow {
        // One byte per cell, or four (a char32_t's bytes) when wide_chars; the character 0
        // marks the second cell of a wide character.
        std::vector<std::uint8_t> chars;
        bool wide_chars = false;
        std::vector<StyleRun> runs;
        std::vector<CombiningMark> marks;
        bool wrapped = false;
        std::uint64_t version = 0;
    };

    static StoredRow compact(const ScreenRow& row);
    static ScreenRow expand(const StoredRow& row);

    std::deque<StoredRow> rows_;
    std::size_t capacity_;
    std::uint64_t pushed_ = 0;
};

}  // namespace remote::vt
