#pragma once
// Keeping the remote pseudo-terminal as large as the screen the user sees. While a window is
// dragged by its corner the size changes every frame; the server hears of it at most once per
// kWindowChangeInterval, and always of the last size, so the shell redraws once the drag rests
// instead of after every step.

#include <chrono>
#include <optional>

#include "ssh/ssh_input.hpp"

namespace remote {

inline constexpr std::chrono::milliseconds kWindowChangeInterval{100};

class WindowChangePacer {
  public:
    using Clock = std::chrono::steady_clock;

    // `announced` is the size the server already knows (the pseudo-terminal request's).
    explicit WindowChangePacer(ssh::TerminalSize announced)
        : announced_(announced), wanted_(announced) {}

    // The size the screen has now.
    void want(ssh::TerminalSize size) { wanted_ = size; }
    // The size to tell the server at `now`, when one is due.
    std::optional<ssh::TerminalSize> due(Clock::time_point now) const;
    // Records that the server was told `size` at `now`.
    void sent(ssh::TerminalSize size, Clock::time_point now);
    // True while the server does not know the screen's size yet.
    bool waiting() const { return wanted_ != announced_; }
    ssh::TerminalSize announced() const { return announced_; }

  private:
    ssh::TerminalSize announced_;
    ssh::TerminalSize wanted_;
    std::optional<Clock::time_point> last_sent_;
};

}  // namespace remote
