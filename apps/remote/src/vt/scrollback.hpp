#pragma once
// Rows that scrolled off the top of the primary screen, newest last, at most a fixed number.
//
// A row is kept compactly: trailing default blanks dropped, its characters as one byte each
// while they are all below U+0100 (four bytes otherwise), its colours and attributes as runs.
// 10,000 rows of plain text at 200 columns cost about 2 MB rather than the 32 MB of whole
// cells. Rows are written one after another into large blocks, so that the steady stream of
// rows a busy program scrolls out costs sequential writes and no allocation; a block is reused
// once all its rows have aged out.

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
    // Age 0 is the newest row; past the oldest gives an empty row.
    ScreenRow at(std::size_t age) const;
    // Takes the newest row back out (a screen that grows taller pulls its rows back).
    ScreenRow pop_newest();
    void clear();

    // Heap bytes held, for the memory benchmark.
    std::size_t memory_bytes() const;

  private:
    struct StyleRun {
        std::uint16_t column = 0;  // the run reaches to the next run's column
        Style style;
    };
    // Where a row's bytes are: its characters, then its runs, then its marks.
    struct RowRef {
        std::uint64_t version = 0;
        std::uint64_t block = 0;  // absolute block number (first_block_ is blocks_.front())
        std::uint32_t offset = 0;
        std::uint32_t length = 0;  // cells
        std::uint32_t runs = 0;
        std::uint32_t marks = 0;
        bool wide_chars = false;
        bool wrapped = false;
    };

    std::uint8_t* reserve(std::size_t bytes, std::uint64_t& block, std::uint32_t& offset);
    void drop_oldest();
    void recycle_front_block();
    const std::uint8_t* data_of(const RowRef& ref) const;

    std::size_t capacity_;
    std::uint64_t pushed_ = 0;
    std::deque<RowRef> rows_;
    std::deque<std::vector<std::uint8_t>> blocks_;
    std::uint64_t first_block_ = 0;
    std::size_t used_in_last_ = 0;  // bytes written into blocks_.back()
    std::vector<std::vector<std::uint8_t>> spare_;
    std::vector<StyleRun> runs_;  // scratch for the row being pushed
};

}  // namespace remote::vt
