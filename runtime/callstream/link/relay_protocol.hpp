#pragma once
// What devices and controllers say to a relay, and what it answers. Messages are frames as in
// records.hpp (a 4-byte big-endian length, a tag byte, fields) of at most kMaxRelayFrameBytes.
//
// A device keeps a control connection:   Register -> Challenge -> Proof -> Registered, then
//                                         Incoming(token) for each controller; Ping both ways.
// A controller opens one per stream:     Connect(device) -> Spliced | Unknown | NoAnswer | Refused
// The device answers Incoming with a
// data connection:                       Accept(token) -> Spliced
// After Spliced the relay copies bytes between the two data connections. Toward the controller
// it wraps them in Data frames and says PeerClosed when the device's connection ends, so the
// controller can tell a lost device from a lost relay; toward the device the bytes pass as they
// are. The relay never sees more than TLS records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "runtime/callstream/link/records.hpp"
#include "runtime/callstream/stream_records.hpp"

namespace orvo_callstream::link::relay {

inline constexpr std::uint8_t kProtocolVersion = 1;
inline constexpr std::size_t kMaxRelayFrameBytes = 1024;
// The largest Data frame body a relay sends (tag byte included).
inline constexpr std::size_t kMaxDataFrameBytes = (64u << 10) + 1;
inline constexpr std::size_t kMaxRefusalTextBytes = 200;

using Nonce = std::array<std::uint8_t, 32>;
using Token = std::array<std::uint8_t, 16>;
using Signature = std::array<std::uint8_t, 64>;

struct Register {  // device: opens a control connection
    std::uint8_t version = kProtocolVersion;
    EndpointKey device{};
    bool operator==(const Register&) const = default;
};
struct Challenge {  // relay: sign this
    Nonce nonce{};
    bool operator==(const Challenge&) const = default;
};
struct Proof {  // device: signature of registration_message(nonce, device)
    Signature signature{};
    bool operator==(const Proof&) const = default;
};
struct Registered {
    bool operator==(const Registered&) const = default;
};
struct Incoming {  // relay: a controller waits; answer with Accept(token) on a new connection
    Token token{};
    bool operator==(const Incoming&) const = default;
};
struct Connect {  // controller: opens a data connection to a device
    std::uint8_t version = kProtocolVersion;
    EndpointKey device{};
    bool operator==(const Connect&) const = default;
};
struct Accept {  // device: opens the data connection a controller waits for
    std::uint8_t version = kProtocolVersion;
    Token token{};
    bool operator==(const Accept&) const = default;
};
struct Spliced {
    bool operator==(const Spliced&) const = default;
};
struct Unknown {  // no device with that key is registered here
    bool operator==(const Unknown&) const = default;
};
struct NoAnswer {  // the device is registered but did not open a data connection in time
    bool operator==(const NoAnswer&) const = default;
};
struct Refused {  // a limit, a wrong version or a failed proof; the relay closes afterwards
    std::string text;
    bool operator==(const Refused&) const = default;
};
struct Ping {
    bool operator==(const Ping&) const = default;
};
struct Data {
    std::vector<std::uint8_t> bytes;
    bool operator==(const Data&) const = default;
};
struct PeerClosed {
    bool operator==(const PeerClosed&) const = default;
};

using Message = std::variant<Register, Challenge, Proof, Registered, Incoming, Connect, Accept,
                             Spliced, Unknown, NoAnswer, Refused, Ping, Data, PeerClosed>;

std::vector<std::uint8_t> encode(const Message& message);
// A frame body read as a message. Versions other than kProtocolVersion are read (so that the
// relay can answer them) and left to the receiver to refuse.
std::variant<Message, RecordError> decode(std::span<const std::uint8_t> body);

// The bytes a device signs to prove its key to a relay: a fixed context, the relay's nonce and
// the key itself, so that a signature is good for this purpose and this challenge only.
std::vector<std::uint8_t> registration_message(const Nonce& nonce, const EndpointKey& device);

}  // namespace orvo_callstream::link::relay
