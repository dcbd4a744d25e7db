#pragma once
// The small fixed-size screen (REMOTE_TERMINAL=basic) behind the terminal read interface, so
// that one view draws either emulator.

#include <vector>

#include "vt/terminal.hpp"
#include "vt/terminal_screen.hpp"

namespace remote::vt {

class BasicTerminal final : public Terminal {
  public:
    BasicTerminal(std::uint16_t columns, std::uint16_t rows);

    void feed(std::span<const std::uint8_t> bytes) override;
    using Terminal::feed;
    void resize(std::uint16_t, std::uint16_t) override {}

    std::size_t columns() const override { return screen_.columns(); }
    std::size_t row_count() const override { return screen_.row_count(); }
    const ScreenRow& row(std::size_t index) const override;

    std::size_t scrollback_size() const override { return 0; }
    ScreenRow scrollback_row(std::size_t) const override { return {}; }
    std::uint64_t scrolled_out() const override { return 0; }

    CursorState cursor() const override;
    Modes modes() const override { return {}; }
    std::string_view title() const override { return {}; }
    std::uint64_t bells() const override { return 0; }
    std::string take_replies() override { return {}; }
    void set_default_colors(Rgb, Rgb) override {}

    const TerminalScreen& screen() const { return screen_; }

  private:
    void refresh() const;

    TerminalScreen screen_;
    // The screen's rows in the shared cell form, rebuilt after a feed when first read.
    mutable std::vector<ScreenRow> rows_;
    mutable bool stale_ = true;
    mutable std::uint64_t next_version_ = 1;
};

}  // namespace remote::vt
