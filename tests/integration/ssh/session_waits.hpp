#pragma once
// Waiting on an SSH session from a test: its status, and text on the terminal its output feeds.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "ssh/ssh_session.hpp"
#include "support/eventually.hpp"
#include "vt/terminal.hpp"
#include "vt/terminal_screen.hpp"

namespace remote::ssh::testing {

// The screen as text, one line per row, trailing blanks kept.
inline std::string screen_text(const TerminalScreen& screen) {
    std::string out;
    for (const auto row : screen.rows()) {
        for (const Cell& cell : row) {
            out.push_back(cell.character < 0x80 ? static_cast<char>(cell.character) : '?');
        }
        out.push_back('\n');
    }
    return out;
}

// The same for the terminal a session view keeps.
inline std::string screen_text(const vt::Terminal& terminal) {
    std::string out;
    for (std::size_t r = 0; r < terminal.row_count(); ++r) {
        const vt::ScreenRow& row = terminal.row(r);
        for (std::size_t c = 0; c < terminal.columns(); ++c) {
            const char32_t ch = row.at(c).ch;
            out.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
        }
        out.push_back('\n');
    }
    return out;
}

// An SSH session with the terminal the session layer keeps for it, fed the same way.
class Shell {
  public:
    explicit Shell(SshSession session) : session_(std::move(session)) {}

    SessionStatus status() const { return session_.status(); }
    std::optional<HostKeyReview> review() const { return session_.review(); }
    std::optional<std::string> send_input(std::span<const std::uint8_t> bytes) {
        return session_.send_input(bytes);
    }
    auto send_input_acknowledged(std::span<const std::uint8_t> bytes) {
        return session_.send_input_acknowledged(bytes);
    }
    std::optional<std::string> request_window_change(TerminalSize size) {
        return session_.request_window_change(size);
    }
    // Feeds every waiting chunk, in order, to the terminal; true when there was one.
    bool drain_output() {
        bool any = false;
        while (auto chunk = session_.take_output()) {
            terminal_->feed(std::span<const std::uint8_t>(*chunk));
            any = true;
        }
        return any;
    }
    const TerminalScreen& terminal() const { return *terminal_; }

  private:
    SshSession session_;
    std::unique_ptr<TerminalScreen> terminal_ =
        std::make_unique<TerminalScreen>(kTerminalColumns, kTerminalRows);
};

// Drains output into the terminal until the status is no longer Connecting, or the timeout.
inline SessionStatus settle(Shell& session,
                            std::chrono::seconds timeout = std::chrono::seconds(20)) {
    SessionStatus status = session.status();
    const bool settled = test_support::eventually(
        [&] {
            session.drain_output();
            status = session.status();
            return !status.is<SessionStatus::Connecting>();
        },
        timeout);
    return settled ? status : session.status();
}

// Drains output until pred(status) holds.
inline ::testing::AssertionResult wait_status(
    Shell& session, const std::function<bool(const SessionStatus&)>& pred,
    std::chrono::seconds timeout = std::chrono::seconds(20)) {
    return test_support::eventually(
        [&] {
            session.drain_output();
            return pred(session.status());
        },
        timeout);
}

// Drains output until the screen holds the text.
inline ::testing::AssertionResult wait_screen(
    Shell& session, const std::string& text,
    std::chrono::seconds timeout = std::chrono::seconds(20)) {
    return test_support::eventually(
        [&] {
            session.drain_output();
            return screen_text(session.terminal()).find(text) != std::string::npos;
        },
        timeout);
}

inline std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace remote::ssh::testing
