#include "session/window_change.hpp"

namespace remote {

std::optional<ssh::TerminalSize> WindowChangePacer::due(Clock::time_point now) const {
    if (!waiting()) {
        return std::nullopt;
    }
    if (last_sent_ && now - *last_sent_ < kWindowChangeInterval) {
        return std::nullopt;
    }
    return wanted_;
}

void WindowChangePacer::sent(ssh::TerminalSize size, Clock::time_point now) {
    announced_ = size;
    last_sent_ = now;
}

}  // namespace remote
