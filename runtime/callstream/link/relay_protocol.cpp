#include "runtime/callstream/link/relay_protocol.hpp"

#include <algorithm>
#include <string_view>
#include <type_traits>

#include "runtime/ui/utf8.hpp"

namespace orvo_callstream::link::relay {
namespace {

constexpr std::string_view kRegistrationContext = "orvo-relay-register/1";

// Tags in the order of the Message alternatives, starting at 1.
template <typename T, std::size_t I = 0>
constexpr std::uint8_t tag_of() {
    if constexpr (std::is_same_v<T, std::variant_alternative_t<I, Message>>)
        return static_cast<std::uint8_t>(I + 1);
    else
        return tag_of<T, I + 1>();
}

void put(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

template <std::size_t N>
bool take(std::span<const std::uint8_t>& rest, std::array<std::uint8_t, N>& into) {
    if (rest.size() < N)
        return false;
    std::copy_n(rest.begin(), N, into.begin());
    rest = rest.subspan(N);
    return true;
}

template <typename T>
const char* name_of() {
    if constexpr (std::is_same_v<T, Register>)
        return "Register";
    else if constexpr (std::is_same_v<T, Challenge>)
        return "Challenge";
    else if constexpr (std::is_same_v<T, Proof>)
        return "Proof";
    else if constexpr (std::is_same_v<T, Incoming>)
        return "Incoming";
    else if constexpr (std::is_same_v<T, Connect>)
        return "Connect";
    else if constexpr (std::is_same_v<T, Accept>)
        return "Accept";
    else
        return "relay";
}

// Reads the fixed fields of T from `rest`, which must then be empty.
template <typename T>
std::variant<Message, RecordError> read_fixed(std::span<const std::uint8_t> rest) {
    T message;
    bool complete = true;
    if constexpr (std::is_same_v<T, Register> || std::is_same_v<T, Connect>) {
        complete = !rest.empty();
        if (complete) {
            message.version = rest[0];
            rest = rest.subspan(1);
            complete = take(rest, message.device);
        }
    } else if constexpr (std::is_same_v<T, Accept>) {
        complete = !rest.empty();
        if (complete) {
            message.version = rest[0];
            rest = rest.subspan(1);
            complete = take(rest, message.token);
        }
    } else if constexpr (std::is_same_v<T, Challenge>) {
        complete = take(rest, message.nonce);
    } else if constexpr (std::is_same_v<T, Proof>) {
        complete = take(rest, message.signature);
    } else if constexpr (std::is_same_v<T, Incoming>) {
        complete = take(rest, message.token);
    }
    if (!complete)
        return RecordError{std::string(name_of<T>()) + " message is too short"};
    if (!rest.empty())
        return RecordError{std::string(name_of<T>()) + " message has bytes after its fields"};
    return Message{std::move(message)};
}

}  // namespace

std::vector<std::uint8_t> encode(const Message& message) {
    std::vector<std::uint8_t> out{0, 0, 0, 0};
    std::visit(
        [&out](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            out.push_back(tag_of<M>());
            if constexpr (std::is_same_v<M, Register> || std::is_same_v<M, Connect>) {
                out.push_back(m.version);
                put(out, m.device);
            } else if constexpr (std::is_same_v<M, Accept>) {
                out.push_back(m.version);
                put(out, m.token);
            } else if constexpr (std::is_same_v<M, Challenge>) {
                put(out, m.nonce);
            } else if constexpr (std::is_same_v<M, Proof>) {
                put(out, m.signature);
            } else if constexpr (std::is_same_v<M, Incoming>) {
                put(out, m.token);
            } else if constexpr (std::is_same_v<M, Refused>) {
                put(out, {reinterpret_cast<const std::uint8_t*>(m.text.data()), m.text.size()});
            } else if constexpr (std::is_same_v<M, Data>) {
                put(out, m.bytes);
            }
        },
        message);
    const std::size_t length = out.size() - kFrameHeaderBytes;
    for (std::size_t i = 0; i < kFrameHeaderBytes; ++i)
        out[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    return out;
}

std::variant<Message, RecordError> decode(std::span<const std::uint8_t> body) {
    if (body.empty())
        return RecordError{"empty relay message"};
    const std::uint8_t tag = body[0];
    const auto rest = body.subspan(1);
    auto empty = [&rest](Message m, const char* name) -> std::variant<Message, RecordError> {
        if (!rest.empty())
            return RecordError{std::string(name) + " message has bytes after its fields"};
        return m;
    };
    switch (tag) {
        case tag_of<Register>():
            return read_fixed<Register>(rest);
        case tag_of<Challenge>():
            return read_fixed<Challenge>(rest);
        case tag_of<Proof>():
            return read_fixed<Proof>(rest);
        case tag_of<Registered>():
            return empty(Registered{}, "Registered");
        case tag_of<Incoming>():
            return read_fixed<Incoming>(rest);
        case tag_of<Connect>():
            return read_fixed<Connect>(rest);
        case tag_of<Accept>():
            return read_fixed<Accept>(rest);
        case tag_of<Spliced>():
            return empty(Spliced{}, "Spliced");
        case tag_of<Unknown>():
            return empty(Unknown{}, "Unknown");
        case tag_of<NoAnswer>():
            return empty(NoAnswer{}, "NoAnswer");
        case tag_of<Refused>(): {
            const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
            if (text.size() > kMaxRefusalTextBytes || !orvo_ui::utf8::valid(text) ||
                std::any_of(text.begin(), text.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
                }))
                return RecordError{"Refused message has a text that is not a short printable line"};
            return Message{Refused{std::string(text)}};
        }
        case tag_of<Ping>():
            return empty(Ping{}, "Ping");
        case tag_of<Data>():
            if (rest.empty())
                return RecordError{"Data message is empty"};
            return Message{Data{{rest.begin(), rest.end()}}};
        case tag_of<PeerClosed>():
            return empty(PeerClosed{}, "PeerClosed");
        default:
            return RecordError{"unknown relay message " + std::to_string(tag)};
    }
}

std::vector<std::uint8_t> registration_message(const Nonce& nonce, const EndpointKey& device) {
    std::vector<std::uint8_t> message(kRegistrationContext.begin(), kRegistrationContext.end());
    put(message, nonce);
    put(message, device);
    return message;
}

}  // namespace orvo_callstream::link::relay
