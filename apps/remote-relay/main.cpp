// remote-relay: the rendezvous through which controllers reach devices by their endpoint ids.

#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "relay.hpp"
#include "runtime/callstream/link/relay_address.hpp"

namespace {

constexpr const char* kUsage =
    "usage: remote-relay [--listen [HOST]:PORT] [--max-registrations N] [--max-pending N]\n"
    "                    [--max-connections N] [--rate BYTES] [--idle SECONDS]\n"
    "       remote-relay --help\n"
    "\n"
    "Pairs controllers with the devices registered here and copies their encrypted streams.\n"
    "\n"
    "  --listen [HOST]:PORT     where to listen (default :7470, every address)\n"
    "  --max-registrations N    devices registered at once (default 1024)\n"
    "  --max-pending N          controllers waiting for their device at once (default 256)\n"
    "  --max-connections N      connections open at once (default 4096)\n"
    "  --rate BYTES             bytes per second in each direction of a stream (default 8388608)\n"
    "  --idle SECONDS           close connections silent this long (default 60)\n"
    "  --help                   print this text and exit\n";

const remote_relay::Relay* running = nullptr;

void on_signal(int) {
    if (running != nullptr)
        running->stop();
}

bool parse_count(std::string_view text, std::size_t& into) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value == 0)
        return false;
    into = value;
    return true;
}

int usage_error(const std::string& text) {
    std::fprintf(stderr, "remote-relay: %s\n%s", text.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string host;
    std::uint16_t port = orvo_callstream::link::kDefaultRelayPort;
    remote_relay::RelayLimits limits;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc)
            return usage_error("unknown option or missing value: " + std::string(option));
        const std::string_view value = argv[++i];
        std::size_t count = 0;
        if (option == "--listen") {
            // An empty host listens on every address: ":7470".
            const std::string entry =
                value.starts_with(':') ? "any" + std::string(value) : std::string(value);
            auto parsed = orvo_callstream::link::parse_relay_list(entry);
            const auto* list =
                std::get_if<std::vector<orvo_callstream::link::RelayAddress>>(&parsed);
            if (list == nullptr || list->size() != 1)
                return usage_error("--listen needs [HOST]:PORT, not " + std::string(value));
            host = value.starts_with(':') ? std::string() : list->front().host;
            port = list->front().port;
        } else if (!parse_count(value, count)) {
            return usage_error(std::string(option) + " needs a positive whole number, not " +
                               std::string(value));
        } else if (option == "--max-registrations") {
            limits.max_registrations = count;
        } else if (option == "--max-pending") {
            limits.max_pending = count;
        } else if (option == "--max-connections") {
            limits.max_connections = count;
        } else if (option == "--rate") {
            limits.bytes_per_second = count;
        } else if (option == "--idle") {
            limits.idle = std::chrono::seconds(count);
        } else {
            return usage_error("unknown option: " + std::string(option));
        }
    }
    auto listening = remote_relay::Relay::listen(host, port, limits);
    if (auto* error = std::get_if<std::string>(&listening)) {
        std::fprintf(stderr, "remote-relay: %s\n", error->c_str());
        return 1;
    }
    auto& relay = *std::get<std::unique_ptr<remote_relay::Relay>>(listening);
    running = &relay;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    const std::string where = host.empty()
                                  ? ":" + std::to_string(relay.port())
                                  : orvo_callstream::link::RelayAddress{host, relay.port()}.text();
    std::fprintf(stderr, "remote-relay: listening on %s\n", where.c_str());
    relay.run();
    running = nullptr;
    return 0;
}
