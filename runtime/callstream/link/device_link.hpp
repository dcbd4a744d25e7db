#pragma once
// The device's side of the link: stay registered with relays, accept the controllers that reach
// this device through them, and carry one stream per accepted controller.
//
// Usage (a device agent):
//     DeviceLinkOptions options;
//     options.identity = identity;                      // see identity.hpp
//     options.relays = relays;                          // see relay_address.hpp
//     options.consent = [](const EndpointKey& controller) {
//         return allowed(controller) ? Consent::Allow : Consent::Refuse;
//     };
//     auto link = DeviceLink::start(std::move(options));
//     while (running) {
//         std::unique_ptr<DeviceChannel> channel = link->accept(std::chrono::milliseconds(200));
//         if (!channel) continue;
//         channel->send({DeviceStreamEvent::SurfaceReady{1920, 1080}});
//         channel->send({DeviceStreamEvent::Payload{access_unit}});   // Congested: skip frames
//         auto input = channel->next_input(std::chrono::milliseconds(0));
//         if (auto* in = std::get_if<DeviceInput>(&input)) apply(*in);
//         channel->end({EndReason::TargetRevoked{}});      // consent withdrawn
//     }
//
// Every relay connection, every controller's handshake and every channel runs on a thread of
// its own; none of the calls above waits on the network. A controller is handed out by accept()
// only after it proved its key in the TLS handshake and `consent` allowed it; while `consent`
// runs (it may ask a person), the controller has been told Waiting. A refused controller gets
// Ended(TargetRevoked) and never sees a byte of the stream.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "runtime/callstream/link/identity.hpp"
#include "runtime/callstream/link/records.hpp"
#include "runtime/callstream/link/relay_address.hpp"
#include "runtime/callstream/link/timing.hpp"
#include "runtime/callstream/stream_records.hpp"

namespace orvo_callstream::link {

enum class Consent { Allow, Refuse };

// Decides whether a controller, known by its proven key, may see this device. Called on that
// controller's handshake thread; it may block (a prompt on a terminal) and may be called for
// several controllers at once.
using ConsentCheck = std::function<Consent(const EndpointKey& controller)>;

struct DeviceLinkOptions {
    Identity identity;
    std::vector<RelayAddress> relays;
    ConsentCheck consent;
    // One line per relay event worth telling the person running the device (registered, lost,
    // refused, a controller refused...). Called from the link's threads. May be empty.
    std::function<void(const std::string& line)> log;
    // Bytes of records a channel queues before send() answers Congested.
    std::size_t max_queued_bytes = 8u << 20;
    // Handshakes (and consent questions) running at once; more controllers are turned away.
    std::size_t max_handshakes = 8;
    // A channel says something at least this often and closes after this long without a word
    // from its controller.
    LinkTiming timing{};
};

// Why a channel closed: the controller closed it, the relay or the network was lost, a protocol
// fault, or the device ended it.
struct ChannelClosed {
    std::string text;
    bool operator==(const ChannelClosed&) const = default;
};
struct NoInputYet {
    bool operator==(const NoInputYet&) const = default;
};

enum class SendResult {
    Queued,     // on its way
    Congested,  // the queue is full: this record was dropped (skip frames, send a key frame)
    Closed,     // the channel is closed; nothing will be sent any more
};

// One accepted controller's stream.
class DeviceChannel {
  public:
    virtual ~DeviceChannel() = default;
    // The controller's proven key.
    virtual const EndpointKey& controller() const = 0;
    // Queues a record without waiting. An Ended record ends the channel after it is sent.
    virtual SendResult send(DeviceRecord record) = 0;
    // The next input record, waiting at most `timeout`. Take input often: while a thousand
    // records wait here the channel stops reading, and a controller not heard from for the idle
    // time counts as gone.
    virtual std::variant<DeviceInput, ChannelClosed, NoInputYet> next_input(
        std::chrono::milliseconds timeout) = 0;
    // Sends Ended with the reason, then closes (close_notify). Destroying an open channel ends it
    // with ControlClosed.
    virtual void end(const EndReason& reason) = 0;
    // Drops the connection at once, without a word to the controller, as a crashed device would.
    virtual void abandon() = 0;
    virtual bool closed() const = 0;
};

class DeviceLink {
  public:
    virtual ~DeviceLink() = default;
    // Starts registering with every relay (and re-registering after a loss, with a growing
    // pause). Fails only when the options cannot work (no relays, no consent check).
    static std::variant<std::unique_ptr<DeviceLink>, std::string> start(DeviceLinkOptions options);
    // The next allowed controller, waiting at most `timeout`; null when none came.
    virtual std::unique_ptr<DeviceChannel> accept(std::chrono::milliseconds timeout) = 0;
    // How many relays hold a live registration of this device now.
    virtual std::size_t registered_relays() const = 0;
};

}  // namespace orvo_callstream::link
