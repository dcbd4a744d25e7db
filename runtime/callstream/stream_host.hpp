#pragma once
// The device-stream host: the framework's side of an application's device streams.
//
// After every callback into the application (input, paint, document change) the host takes the
// application's queued records and carries them out in order through the transport: open a
// stream to a device, send it input, close it. The transport reports each stream's events from
// whatever thread it runs on into a bounded inbox; the host delivers them to the application on
// the UI thread, a limited number per pump so that a flood never holds the UI.
//
// Without a transport every stream the application opens ends at once with a reason that says
// why, so a session never waits for a device that nothing will ever reach.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "runtime/callstream/stream_records.hpp"

namespace orvo_callstream {

inline constexpr std::size_t kInboxCapacity = 256;
inline constexpr std::size_t kEventsPerPump = 64;
inline constexpr const char* kNoTransportText =
    "Orvo device link is not available in this build; no device can be reached";

// Where a transport reports the events of its streams. Callable from any thread.
class StreamEventSink {
  public:
    virtual ~StreamEventSink() = default;
    // False when the inbox is full: the event was not taken and the transport holds it back
    // (and stops reading) until a later report succeeds.
    virtual bool report(DeviceStreamEvent event) = 0;
};

// What carries streams between this machine and devices. Called on the UI thread only; none of
// these may wait on the network.
class StreamTransport {
  public:
    virtual ~StreamTransport() = default;
    // Opens a stream to the device; its events go to `events` with this serial.
    virtual void open(const EndpointKey& endpoint, std::uint64_t serial,
                      StreamEventSink& events) = 0;
    virtual void send_input(std::uint64_t serial, const DeviceInput& input) = 0;
    virtual void close(std::uint64_t serial) = 0;
};

class DeviceStreamHost final : public StreamEventSink {
  public:
    // `transport` may be null: streams then end as soon as they are opened.
    DeviceStreamHost(DeviceStreamClient& client, std::unique_ptr<StreamTransport> transport);
    ~DeviceStreamHost() override;
    DeviceStreamHost(const DeviceStreamHost&) = delete;
    DeviceStreamHost& operator=(const DeviceStreamHost&) = delete;

    // Called, from the reporting thread, when an event arrives in an empty inbox; the launcher
    // uses it to schedule a pump on the UI thread. Set it before any stream opens.
    void set_on_event(std::function<void()> wake) { wake_ = std::move(wake); }

    bool report(DeviceStreamEvent event) override;

    // UI thread: carries out the application's records, then delivers up to kEventsPerPump
    // waiting events. True when it delivered any. When more wait, the wake is called again.
    bool pump();

  private:
    void carry_out(const DeviceEffect& effect);

    DeviceStreamClient& client_;
    std::unique_ptr<StreamTransport> transport_;
    std::function<void()> wake_;
    std::mutex mutex_;
    std::deque<DeviceStreamEvent> inbox_;
};

}  // namespace orvo_callstream
