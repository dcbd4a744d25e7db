#pragma once
// Where relays are: the ORVO_RELAY environment variable names one or more relays as host:port,
// separated by commas or white space ("relay.example.net:7470, [2001:db8::1]:7470"). A device
// registers with every one; a controller tries them in the order given.
//
// Usage:
//     auto relays = relays_from_environment();   // nothing when ORVO_RELAY is unset
//     if (relays && std::holds_alternative<std::string>(*relays)) { report the text; }

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvo_callstream::link {

inline constexpr const char* kRelayVariable = "ORVO_RELAY";
inline constexpr std::uint16_t kDefaultRelayPort = 7470;

struct RelayAddress {
    std::string host;  // a name or an address, without brackets
    std::uint16_t port = 0;

    // host:port, with brackets around an IPv6 address.
    std::string text() const;
    bool operator==(const RelayAddress&) const = default;
};

// The relays of a list, or a text that names the first entry that is not host:port (with a
// port in 1-65535) and why. An empty list is an error too.
std::variant<std::vector<RelayAddress>, std::string> parse_relay_list(std::string_view text);

// ORVO_RELAY parsed, or nothing when it is unset.
std::optional<std::variant<std::vector<RelayAddress>, std::string>> relays_from_environment();

}  // namespace orvo_callstream::link
