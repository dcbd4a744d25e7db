#pragma once
// The controller's side of the link: the stream transport that reaches devices through relays.
//
// Each opened stream gets a worker thread that asks the relays in order for the device, checks
// in the TLS handshake that the far end holds exactly the device's key, and then turns the
// device's records into stream events. Nothing a device sends is delivered before that check.
//
// Usage (the launcher):
//     std::unique_ptr<StreamTransport> transport = transport_from_environment();
//     DeviceStreamHost host(client, std::move(transport));   // null: ORVO_RELAY is unset
//
// How streams end:
//   the relay connection is lost (or no relay can be reached) -> RelayDisconnected
//   the device's connection is lost, it went silent, or it is at no relay -> TargetDisconnected
//   the device refused or withdrew consent                    -> TargetRevoked
//   the device closed the stream                              -> ControlClosed
//   the far end did not prove the expected key                -> Other(kKeyMismatchText)

#include <memory>
#include <string>
#include <vector>

#include "runtime/callstream/link/identity.hpp"
#include "runtime/callstream/link/relay_address.hpp"
#include "runtime/callstream/link/timing.hpp"
#include "runtime/callstream/stream_host.hpp"

namespace orvo_callstream::link {

inline constexpr const char* kKeyMismatchText =
    "The device did not prove the expected endpoint id; the stream was refused";
// Why a stream ends when no relay is named.
inline constexpr const char* kNoRelayText =
    "No Orvo relay is set; set ORVO_RELAY to the relay's host:port to reach devices";
// Where the application keeps its link key, below the state folder.
inline constexpr const char* kControllerStateFolder = "orvo/remote";

struct RelayTransportOptions {
    Identity identity;
    std::vector<RelayAddress> relays;
    // A stream says something at least this often and ends (TargetDisconnected) after this long
    // without a word from its device.
    LinkTiming timing{};
};

std::unique_ptr<StreamTransport> make_relay_transport(RelayTransportOptions options);

// A transport that ends every stream at once with `text` (the relays or the key could not be
// set up; the text says why).
std::unique_ptr<StreamTransport> make_failing_transport(std::string text);

// The application's key pair, kept below the state folder (created on first use). Devices
// allow the application by its public key.
std::variant<Identity, IdentityError> controller_identity();

// Null when ORVO_RELAY is unset. Otherwise the relay transport with the key pair kept in the
// state folder (created on first use), or a failing transport naming what is wrong.
std::unique_ptr<StreamTransport> transport_from_environment();

}  // namespace orvo_callstream::link
