#pragma once
// The records a device and a controller exchange inside the encrypted channel.
//
// Every record travels as one frame: a 4-byte big-endian length, then that many bytes, the first
// of which names the record. A reader refuses a frame longer than its direction's cap before it
// buffers the body, so a hostile peer cannot make it hold more than one capped frame.
//
// Usage (either side):
//     FrameReader reader(kMaxDeviceFrameBytes);
//     reader.append(bytes_from_the_channel);
//     while (true) {
//         auto next = reader.next();
//         if (std::holds_alternative<NeedMoreBytes>(next)) break;
//         if (auto* bad = std::get_if<RecordError>(&next)) { close with bad->text; break; }
//         auto record = decode_device_record(std::get<Frame>(next).body);
//         ...
//     }
//     channel.write(encode_controller_record(ControllerRecord{DeviceInput{...}}));

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "runtime/callstream/stream_records.hpp"

namespace orvo_callstream::link {

inline constexpr std::size_t kFrameHeaderBytes = 4;
// Device to controller: room for a key frame of a large screen at a high bit rate.
inline constexpr std::size_t kMaxDeviceFrameBytes = 16u << 20;
// Controller to device: input records are a few bytes.
inline constexpr std::size_t kMaxControllerFrameBytes = 64;
// The longest `Other` end text a device may send, in bytes of UTF-8.
inline constexpr std::size_t kMaxEndTextBytes = 512;
// Surface sides a device may announce.
inline constexpr std::uint32_t kMaxSurfaceSide = 32768;

// Sent by either side when it has had nothing else to send for a while, so that the other side's
// idle timeout tells a silent peer from a lost one.
struct Keepalive {
    bool operator==(const Keepalive&) const = default;
};

// What a device sends. Payload bytes are one H.264 access unit in Annex B form.
struct DeviceRecord {
    std::variant<DeviceStreamEvent::Waiting, DeviceStreamEvent::SurfaceReady,
                 DeviceStreamEvent::Payload, DeviceStreamEvent::Ended, Keepalive>
        value;
    bool operator==(const DeviceRecord&) const = default;
};

// What a controller sends.
struct ControllerRecord {
    std::variant<DeviceInput, Keepalive> value;
    bool operator==(const ControllerRecord&) const = default;
};

struct RecordError {
    std::string text;
    bool operator==(const RecordError&) const = default;
};

// The complete frame, header included, of a record. A record that breaks its own rules (an
// empty payload, a surface side of 0, a payload over the cap, a non-finite pointer position)
// is still encoded; the reader refuses it.
std::vector<std::uint8_t> encode_device_record(const DeviceRecord& record);
std::vector<std::uint8_t> encode_controller_record(const ControllerRecord& record);

// A frame's body (what follows the length) read as a record, or why it is not one.
std::variant<DeviceRecord, RecordError> decode_device_record(std::span<const std::uint8_t> body);
std::variant<ControllerRecord, RecordError> decode_controller_record(
    std::span<const std::uint8_t> body);

struct NeedMoreBytes {
    bool operator==(const NeedMoreBytes&) const = default;
};
struct Frame {
    std::vector<std::uint8_t> body;
    bool operator==(const Frame&) const = default;
};

// Cuts a byte stream into frame bodies of at most `max_frame_bytes`.
class FrameReader {
  public:
    explicit FrameReader(std::size_t max_frame_bytes) : max_(max_frame_bytes) {}

    void append(std::span<const std::uint8_t> bytes);
    // The next whole frame, or NeedMoreBytes, or an error once a header announces an empty or
    // oversize frame (the error repeats; the stream cannot be resynchronised).
    std::variant<NeedMoreBytes, Frame, RecordError> next();
    // Bytes of an unfinished frame: at the end of the stream, a truncated frame.
    std::size_t pending_bytes() const { return buffer_.size() - start_; }

  private:
    std::size_t max_;
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    bool broken_ = false;
    std::string error_;
};

}  // namespace orvo_callstream::link
