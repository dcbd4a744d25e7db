#pragma once
// An Orvo device session on the UI side, and the decoder thread behind it.
//
// The framework carries the stream; the UI thread turns its events into the session's status
// and hands payloads to the decoder thread "remote-orvo-decode" through the pending payloads and
// a wake queue of one (a pending wake covers any number of payloads). The decoder leaves its
// newest picture in the picture cell, which painting empties. Dropping the session closes the
// wake queue: the decoder clears the running flag and ends. Nothing here ever waits on the
// decoder.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "device/pending_payloads.hpp"
#include "platform/callstream.hpp"
#include "platform/h264.hpp"
#include "sync/bounded_queue.hpp"
#include "sync/latest_cell.hpp"
#include "sync/worker_thread.hpp"
#include "transport/session_status.hpp"

namespace remote {

using DeviceEffect = orvo_callstream::DeviceEffect;
using DeviceInput = orvo_callstream::DeviceInput;
using DeviceStreamEvent = orvo_callstream::DeviceStreamEvent;
using EndReason = orvo_callstream::EndReason;
using DecodedPicture = orvo_callstream::decoder::Picture;

namespace device {

// The full thread name; the kernel keeps its first 15 bytes ("remote-orvo-dec").
inline constexpr const char* kDecoderThreadName = "remote-orvo-decode";
// The codec's own helper threads ("remote-orvo-sli" to the kernel).
inline constexpr const char* kDecoderHelperThreadName = "remote-orvo-slice";
inline constexpr const char* kDecoderStoppedText = "Orvo frame decoder stopped";
inline constexpr const char* kDecoderUnavailableText = "Orvo frame decoder is unavailable";

struct DecoderWake {};
using PictureCell = sync::LatestCell<DecodedPicture>;

struct SurfaceSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const SurfaceSize&) const = default;
};

// What the decoder thread works with.
struct DecoderIo {
    sync::Receiver<DecoderWake> wake;
    std::shared_ptr<PendingPayloads> payloads;
    std::shared_ptr<PictureCell> pictures;
    std::shared_ptr<std::atomic<bool>> running;
};

}  // namespace device

struct DeviceSession {
    sync::Sender<device::DecoderWake> wake;
    SessionStatus status = SessionStatus::connecting();
    std::shared_ptr<device::PendingPayloads> payloads;
    std::shared_ptr<std::atomic<bool>> decoder_running;
    std::shared_ptr<device::PictureCell> pictures;
    std::uint64_t serial = 0;
    std::optional<device::SurfaceSize> surface_size;
    // Linux codes of the keys and buttons the device was told are down and not yet told are up.
    std::vector<std::uint32_t> held_keys;
    std::vector<std::uint32_t> held_buttons;
    // The decoder thread; dropping the session gives it to the process's worker owner.
    sync::WorkerThread decoder;
};

namespace device {

// A session in Connecting and the decoder's ends of its queue and cells; no thread runs yet.
struct DeviceChannels {
    DeviceSession session;
    DecoderIo decoder;
};
DeviceChannels make_device_channels(std::uint64_t serial);

// The decoder thread's body: decodes until the wake queue closes, then clears the running flag.
void run_decoder(orvo_callstream::decoder::H264Decoder& decoder, DecoderIo io);

// Starts run_decoder on a thread named kDecoderThreadName; the system's error text when the
// thread cannot be started.
std::variant<sync::WorkerThread, std::string> spawn_decoder(DecoderIo io);

// A session with its decoder running, or "could not start Orvo frame decoder: {error}".
std::variant<DeviceSession, std::string> start_device_session(std::uint64_t serial);

// The status text of a stream's end.
std::string end_reason_text(const EndReason& reason);

// Applies an event of this session's stream (the caller has checked the serial).
void apply_stream_event(DeviceSession& session, DeviceStreamEvent event);

// The newest decoded picture, leaving the cell empty; the surface size follows it.
std::optional<DecodedPicture> take_picture(DeviceSession& session);

}  // namespace device
}  // namespace remote
