#pragma once
// The link's clocks, the same at both ends: how often a quiet side says it is alive, and how
// long a side waits before it takes silence for a lost peer.

#include <algorithm>
#include <chrono>

namespace orvo_callstream::link {

inline constexpr std::chrono::seconds kKeepaliveEvery{10};
inline constexpr std::chrono::seconds kIdleLimit{30};
// Connecting to a relay, its answers before a splice, and the TLS handshake.
inline constexpr std::chrono::seconds kConnectLimit{10};
inline constexpr std::chrono::seconds kAnswerLimit{20};
inline constexpr std::chrono::seconds kHandshakeLimit{15};
// A closing side lets its last bytes drain for at most this long.
inline constexpr std::chrono::seconds kDrainLimit{2};

// The keepalive and idle clocks of one end; tests shorten them.
struct LinkTiming {
    std::chrono::milliseconds keepalive_every{kKeepaliveEvery};
    std::chrono::milliseconds idle_limit{kIdleLimit};
};

// How long a worker may sleep in poll() and still keep both clocks.
inline int poll_timeout(const LinkTiming& timing) {
    const auto shortest =
        std::min({timing.keepalive_every, timing.idle_limit, std::chrono::milliseconds(1000)});
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(shortest.count() / 2, 1));
}

}  // namespace orvo_callstream::link
