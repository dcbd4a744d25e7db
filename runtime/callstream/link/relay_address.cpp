#include "runtime/callstream/link/relay_address.hpp"

#include <charconv>
#include <cstdlib>

namespace orvo_callstream::link {
namespace {

bool separator(char c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::variant<RelayAddress, std::string> parse_entry(std::string_view entry) {
    const std::string quoted = "\"" + std::string(entry) + "\"";
    std::string_view host;
    std::string_view port_text;
    if (entry.starts_with('[')) {
        const auto close = entry.find(']');
        if (close == std::string_view::npos || close + 1 >= entry.size() || entry[close + 1] != ':')
            return "relay " + quoted + " is not [address]:port";
        host = entry.substr(1, close - 1);
        port_text = entry.substr(close + 2);
    } else {
        const auto colon = entry.rfind(':');
        if (colon == std::string_view::npos)
            return "relay " + quoted + " has no port (host:port)";
        host = entry.substr(0, colon);
        port_text = entry.substr(colon + 1);
        if (host.find(':') != std::string_view::npos)
            return "relay " + quoted + " needs brackets around its IPv6 address ([address]:port)";
    }
    if (host.empty())
        return "relay " + quoted + " has no host";
    unsigned port = 0;
    const auto [end, error] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (port_text.empty() || error != std::errc{} || end != port_text.data() + port_text.size() ||
        port == 0 || port > 65535)
        return "relay " + quoted + " has no port in 1-65535";
    return RelayAddress{std::string(host), static_cast<std::uint16_t>(port)};
}

}  // namespace

std::string RelayAddress::text() const {
    if (host.find(':') != std::string::npos)
        return "[" + host + "]:" + std::to_string(port);
    return host + ":" + std::to_string(port);
}

std::variant<std::vector<RelayAddress>, std::string> parse_relay_list(std::string_view text) {
    std::vector<RelayAddress> relays;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && separator(text[at]))
            ++at;
        std::size_t end = at;
        while (end < text.size() && !separator(text[end]))
            ++end;
        if (end > at) {
            auto entry = parse_entry(text.substr(at, end - at));
            if (auto* error = std::get_if<std::string>(&entry))
                return *error;
            relays.push_back(std::get<RelayAddress>(std::move(entry)));
        }
        at = end;
    }
    if (relays.empty())
        return std::string("no relay is named (host:port, separated by commas)");
    return relays;
}

std::optional<std::variant<std::vector<RelayAddress>, std::string>> relays_from_environment() {
    const char* value = std::getenv(kRelayVariable);
    if (value == nullptr)
        return std::nullopt;
    auto parsed = parse_relay_list(value);
    if (auto* error = std::get_if<std::string>(&parsed))
        *error = std::string(kRelayVariable) + ": " + *error;
    return parsed;
}

}  // namespace orvo_callstream::link
