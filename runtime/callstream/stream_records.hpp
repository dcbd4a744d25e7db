#pragma once
// What an application and the device-stream host exchange. The application queues records
// (open a stream, send it input, close it) and the host takes them after every callback; the
// host delivers the events of each stream (waiting, surface ready, payload, ended) on the UI
// thread. Every record and event names its stream by the serial the application gave it.

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace orvo_callstream {

// A device's endpoint: its 32-byte Ed25519 public key.
using EndpointKey = std::array<std::uint8_t, 32>;

// One input record for a device. Kinds in this order: 0 PointerMotion, 1 PointerButton, 2 Key,
// 3 PressPrelude. Codes are Linux input-event codes.
struct DeviceInput {
    struct PointerMotion {
        double x = 0.0;  // device surface pixels
        double y = 0.0;
        bool operator==(const PointerMotion&) const = default;
    };
    struct PointerButton {
        bool pressed = false;
        std::uint32_t code = 0;
        bool operator==(const PointerButton&) const = default;
    };
    struct Key {
        bool pressed = false;
        std::uint32_t code = 0;
        std::uint32_t reserved = 0;  // always 0
        bool operator==(const Key&) const = default;
    };
    struct PressPrelude {
        std::uint8_t flag = 1;  // always 1
        bool operator==(const PressPrelude&) const = default;
    };
    std::variant<PointerMotion, PointerButton, Key, PressPrelude> value;
    bool operator==(const DeviceInput&) const = default;
};

struct DeviceEffect {
    struct OpenStream {
        EndpointKey endpoint{};
        std::uint64_t serial = 0;
        bool operator==(const OpenStream&) const = default;
    };
    struct StreamInput {
        DeviceInput input;
        std::uint64_t serial = 0;
        bool operator==(const StreamInput&) const = default;
    };
    struct CloseStream {
        std::uint64_t serial = 0;
        bool operator==(const CloseStream&) const = default;
    };
    std::variant<OpenStream, StreamInput, CloseStream> value;
    bool operator==(const DeviceEffect&) const = default;
};

// Why a stream ended.
struct EndReason {
    struct Other {
        std::string text;
        bool operator==(const Other&) const = default;
    };
    struct TargetRevoked {
        bool operator==(const TargetRevoked&) const = default;
    };
    struct TargetDisconnected {
        bool operator==(const TargetDisconnected&) const = default;
    };
    struct RelayDisconnected {
        bool operator==(const RelayDisconnected&) const = default;
    };
    struct ControlClosed {
        bool operator==(const ControlClosed&) const = default;
    };
    std::variant<Other, TargetRevoked, TargetDisconnected, RelayDisconnected, ControlClosed> value;
    bool operator==(const EndReason&) const = default;
};

struct DeviceStreamEvent {
    // The device waits for its user's consent (or lost its surface and waits again).
    struct Waiting {
        bool operator==(const Waiting&) const = default;
    };
    // The device shares a surface of this size.
    struct SurfaceReady {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool operator==(const SurfaceReady&) const = default;
    };
    // One H.264 access unit in Annex B form.
    struct Payload {
        std::vector<std::uint8_t> bytes;
        bool operator==(const Payload&) const = default;
    };
    struct Ended {
        EndReason reason;
        bool operator==(const Ended&) const = default;
    };
    std::uint64_t serial = 0;
    std::variant<Waiting, SurfaceReady, Payload, Ended> kind;
    bool operator==(const DeviceStreamEvent&) const = default;
};

// The application's side of device streams, which the host reaches on the UI thread.
class DeviceStreamClient {
  public:
    virtual ~DeviceStreamClient() = default;
    // Every record queued since the last call, in order; the application's list is left empty.
    virtual std::vector<DeviceEffect> take_device_effects() = 0;
    virtual void deliver_stream_event(DeviceStreamEvent event) = 0;
};

}  // namespace orvo_callstream
