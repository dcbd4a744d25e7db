#pragma once
// The link's clocks, the same at both ends: how often a quiet side says it is alive, and how
// long a side waits before it takes silence for a lost peer.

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

}  // namespace orvo_callstream::link
