#include "relay.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "runtime/callstream/link/identity.hpp"
#include "runtime/callstream/link/relay_protocol.hpp"

namespace remote_relay {

namespace link = orvo_callstream::link;
namespace relay = orvo_callstream::link::relay;
using link::Clock;

namespace {

// A spliced side is read only while its partner has less than this waiting to be written, so a
// slow reader holds back a fast writer instead of filling the relay's memory.
constexpr std::size_t kBacklogLimit = 256u << 10;
constexpr std::size_t kDataChunk = relay::kMaxDataFrameBytes - 1;
// Devices hear from the relay this often, so that their idle timeout tells a live relay.
constexpr std::chrono::seconds kPingEvery{10};

enum class Role { Fresh, Challenged, Device, Waiting, Spliced };

}  // namespace

struct Relay::Connection {
    std::uint64_t id = 0;
    link::Fd fd;
    Role role = Role::Fresh;
    link::FrameReader reader{relay::kMaxRelayFrameBytes};
    std::vector<std::uint8_t> out;
    std::size_t sent = 0;
    Clock::time_point last_heard;
    Clock::time_point last_said;
    Clock::time_point deadline;  // Fresh, Challenged, Waiting
    orvo_callstream::EndpointKey key{};
    relay::Nonce nonce{};
    relay::Token token{};
    std::uint64_t peer = 0;        // Spliced: the other side
    bool controller_side = false;  // Spliced: the controller's side, whose output is framed
    bool closing = false;          // drop once `out` is written
    double tokens = 0;             // Spliced: bytes this side may still send this second
    Clock::time_point refilled;

    std::size_t backlog() const { return out.size() - sent; }
};

Relay::Relay(link::Fd listener, std::uint16_t port, RelayLimits limits)
    : listener_(std::move(listener)), port_(port), limits_(limits) {}

Relay::~Relay() = default;

std::variant<std::unique_ptr<Relay>, std::string> Relay::listen(const std::string& host,
                                                                std::uint16_t port,
                                                                RelayLimits limits) {
    if (sodium_init() < 0)
        return std::string("libsodium could not be initialised");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc =
            ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
        rc != 0)
        return host + ": " + ::gai_strerror(rc);
    std::string last = "no address to listen on";
    // Without a host, one IPv6 socket that also takes IPv4 serves every address; the resolver
    // may list the IPv4 wildcard first, so IPv6 is tried first.
    std::vector<addrinfo*> addresses;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next)
        addresses.push_back(a);
    std::stable_partition(addresses.begin(), addresses.end(),
                          [](const addrinfo* a) { return a->ai_family == AF_INET6; });
    for (addrinfo* a : addresses) {
        link::Fd fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        const int on = 1;
        const int off = 0;
        if (fd.valid() && host.empty() && a->ai_family == AF_INET6)
            ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        if (!fd.valid() || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
            ::bind(fd.get(), a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd.get(), 128) != 0) {
            last = link::system_text(errno);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &length);
        const std::uint16_t actual =
            ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        ::freeaddrinfo(found);
        return std::unique_ptr<Relay>(new Relay(std::move(fd), actual, limits));
    }
    ::freeaddrinfo(found);
    return "could not listen on " + (host.empty() ? std::string("*") : host) + ":" +
           std::to_string(port) + ": " + last;
}

Relay::Connection* Relay::find(std::uint64_t id) {
    const auto found = connections_.find(id);
    return found == connections_.end() ? nullptr : found->second.get();
}

std::size_t Relay::count_pending() const {
    return static_cast<std::size_t>(
        std::count_if(connections_.begin(), connections_.end(),
                      [](const auto& entry) { return entry.second->role == Role::Waiting; }));
}

std::size_t Relay::count_registered(const orvo_callstream::EndpointKey* besides) const {
    return static_cast<std::size_t>(
        std::count_if(connections_.begin(), connections_.end(), [besides](const auto& entry) {
            const Connection& c = *entry.second;
            return c.role == Role::Device && !c.closing &&
                   (besides == nullptr || c.key != *besides);
        }));
}

void Relay::accept_new() {
    while (true) {
        link::Fd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.valid())
            return;
        if (connections_.size() >= limits_.max_connections)
            continue;  // closed at once: the relay is full
        const int on = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_unique<Connection>();
        connection->id = next_id_++;
        connection->fd = std::move(fd);
        connection->last_heard = connection->last_said = Clock::now();
        connection->deadline = connection->last_heard + limits_.first_message;
        connections_[connection->id] = std::move(connection);
    }
}

void Relay::send(Connection& connection, const relay::Message& message) {
    const auto bytes = relay::encode(message);
    connection.out.insert(connection.out.end(), bytes.begin(), bytes.end());
    connection.last_said = Clock::now();
}

void Relay::refuse(Connection& connection, const std::string& text) {
    send(connection, relay::Refused{text});
    connection.closing = true;
}

void Relay::on_register(Connection& connection, const relay::Register& m) {
    if (connection.role != Role::Fresh)
        return refuse(connection, "unexpected Register");
    if (m.version != relay::kProtocolVersion)
        return refuse(connection,
                      "this relay speaks version " + std::to_string(relay::kProtocolVersion));
    // A device that registers again replaces itself, so its own registration leaves room.
    if (count_registered(&m.device) >= limits_.max_registrations)
        return refuse(connection, "the relay is full: no more devices can register");
    connection.role = Role::Challenged;
    connection.key = m.device;
    randombytes_buf(connection.nonce.data(), connection.nonce.size());
    send(connection, relay::Challenge{connection.nonce});
}

void Relay::on_proof(Connection& connection, const relay::Proof& m) {
    if (connection.role != Role::Challenged)
        return refuse(connection, "unexpected Proof");
    if (!link::signature_valid(connection.key,
                               relay::registration_message(connection.nonce, connection.key),
                               m.signature))
        return refuse(connection, "the signature does not prove the device's key");
    // A device that registers again (it lost its connection, or a second agent runs) replaces
    // the older registration: only the key's holder can sign, so nobody else can push it out.
    for (auto& [id, other] : connections_) {
        if (other.get() != &connection && other->role == Role::Device &&
            other->key == connection.key)
            other->closing = true;
    }
    if (count_registered(&connection.key) >= limits_.max_registrations)
        return refuse(connection, "the relay is full: no more devices can register");
    connection.role = Role::Device;
    send(connection, relay::Registered{});
}

void Relay::on_connect(Connection& connection, const relay::Connect& m) {
    if (connection.role != Role::Fresh)
        return refuse(connection, "unexpected Connect");
    if (m.version != relay::kProtocolVersion)
        return refuse(connection,
                      "this relay speaks version " + std::to_string(relay::kProtocolVersion));
    Connection* device = nullptr;
    for (auto& [id, other] : connections_) {
        if (other->role == Role::Device && !other->closing && other->key == m.device)
            device = other.get();
    }
    if (device == nullptr) {
        send(connection, relay::Unknown{});
        connection.closing = true;
        return;
    }
    if (count_pending() >= limits_.max_pending)
        return refuse(connection, "the relay is busy: too many streams are being set up");
    connection.role = Role::Waiting;
    connection.key = m.device;
    randombytes_buf(connection.token.data(), connection.token.size());
    connection.deadline = Clock::now() + limits_.device_answer;
    send(*device, relay::Incoming{connection.token});
}

void Relay::on_accept(Connection& connection, const relay::Accept& m) {
    if (connection.role != Role::Fresh)
        return refuse(connection, "unexpected Accept");
    if (m.version != relay::kProtocolVersion)
        return refuse(connection,
                      "this relay speaks version " + std::to_string(relay::kProtocolVersion));
    Connection* controller = nullptr;
    for (auto& [id, other] : connections_) {
        if (other->role == Role::Waiting && !other->closing &&
            sodium_memcmp(other->token.data(), m.token.data(), m.token.size()) == 0)
            controller = other.get();
    }
    if (controller == nullptr)
        return refuse(connection, "no controller waits for this device");
    const auto now = Clock::now();
    for (Connection* side : {controller, &connection}) {
        side->role = Role::Spliced;
        side->tokens = static_cast<double>(limits_.bytes_per_second);
        side->refilled = now;
        side->last_heard = now;
    }
    controller->peer = connection.id;
    controller->controller_side = true;
    connection.peer = controller->id;
    send(*controller, relay::Spliced{});
    send(connection, relay::Spliced{});
}

void Relay::on_message(Connection& connection, const relay::Message& message) {
    if (const auto* m = std::get_if<relay::Register>(&message))
        return on_register(connection, *m);
    if (const auto* m = std::get_if<relay::Proof>(&message))
        return on_proof(connection, *m);
    if (const auto* m = std::get_if<relay::Connect>(&message))
        return on_connect(connection, *m);
    if (const auto* m = std::get_if<relay::Accept>(&message))
        return on_accept(connection, *m);
    if (std::holds_alternative<relay::Ping>(message) && connection.role == Role::Device)
        return;
    refuse(connection, "unexpected message");
}

void Relay::splice_read(Connection& connection) {
    Connection* peer = find(connection.peer);
    if (peer == nullptr || peer->closing) {
        connection.closing = true;
        return;
    }
    const auto now = Clock::now();
    const double rate = static_cast<double>(limits_.bytes_per_second);
    connection.tokens =
        std::min(rate, connection.tokens +
                           rate * std::chrono::duration<double>(now - connection.refilled).count());
    connection.refilled = now;
    const auto allowed = static_cast<std::size_t>(connection.tokens);
    if (allowed == 0)
        return;
    std::vector<std::uint8_t> bytes;
    const link::IoStatus status =
        link::read_available(connection.fd.get(), bytes, std::min(allowed, kBacklogLimit));
    if (!bytes.empty()) {
        connection.tokens -= static_cast<double>(bytes.size());
        connection.last_heard = peer->last_heard = now;
        if (peer->controller_side) {
            for (std::size_t at = 0; at < bytes.size(); at += kDataChunk) {
                const auto end = std::min(bytes.size(), at + kDataChunk);
                send(*peer, relay::Data{{bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                         bytes.begin() + static_cast<std::ptrdiff_t>(end)}});
            }
        } else {
            peer->out.insert(peer->out.end(), bytes.begin(), bytes.end());
        }
    }
    if (status == link::IoStatus::EndOfStream || status == link::IoStatus::Failed)
        drop(connection.id);
}

void Relay::on_readable(std::uint64_t id) {
    Connection* connection = find(id);
    if (connection == nullptr)
        return;
    if (connection->role == Role::Spliced)
        return splice_read(*connection);
    if (connection->role == Role::Waiting) {
        // A waiting controller says nothing until it is spliced; readable means it left.
        drop(id);
        return;
    }
    std::vector<std::uint8_t> bytes;
    const link::IoStatus status =
        link::read_available(connection->fd.get(), bytes, relay::kMaxRelayFrameBytes);
    if (status == link::IoStatus::EndOfStream || status == link::IoStatus::Failed) {
        drop(id);
        return;
    }
    connection->reader.append(bytes);
    connection->last_heard = Clock::now();
    while (!connection->closing) {
        auto next = connection->reader.next();
        if (std::holds_alternative<link::NeedMoreBytes>(next))
            break;
        if (auto* error = std::get_if<link::RecordError>(&next))
            return refuse(*connection, error->text);
        auto message = relay::decode(std::get<link::Frame>(next).body);
        if (auto* error = std::get_if<link::RecordError>(&message))
            return refuse(*connection, error->text);
        on_message(*connection, std::get<relay::Message>(message));
        // Before the splice the far side waits for the relay's answer; anything it sends
        // meanwhile is a fault, and passing it on would mix it into the stream.
        if ((connection->role == Role::Waiting || connection->role == Role::Spliced) &&
            connection->reader.pending_bytes() > 0)
            return refuse(*connection, "bytes were sent before the splice");
    }
}

void Relay::drop(std::uint64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    Connection& connection = *found->second;
    if (connection.role == Role::Spliced) {
        // The controller learns that its device is gone, which it cannot tell from inside TLS.
        if (Connection* peer = find(connection.peer)) {
            if (peer->controller_side && !peer->closing)
                send(*peer, relay::PeerClosed{});
            peer->closing = true;
            peer->peer = 0;
        }
    }
    connections_.erase(found);
}

void Relay::check_times() {
    const auto now = Clock::now();
    std::vector<std::uint64_t> gone;
    for (auto& [id, connection] : connections_) {
        Connection& c = *connection;
        if (c.closing)
            continue;
        switch (c.role) {
            case Role::Fresh:
            case Role::Challenged:
                if (now >= c.deadline)
                    gone.push_back(id);
                break;
            case Role::Waiting:
                if (now >= c.deadline) {
                    send(c, relay::NoAnswer{});
                    c.closing = true;
                }
                break;
            case Role::Device:
                if (now - c.last_heard >= limits_.idle)
                    gone.push_back(id);
                else if (now - c.last_said >= kPingEvery)
                    send(c, relay::Ping{});
                break;
            case Role::Spliced:
                if (now - c.last_heard >= limits_.idle)
                    gone.push_back(id);
                break;
        }
    }
    for (const std::uint64_t id : gone)
        drop(id);
}

void Relay::sweep() {
    std::vector<std::uint64_t> done;
    for (auto& [id, connection] : connections_) {
        Connection& c = *connection;
        if (c.backlog() > 0 &&
            link::write_available(c.fd.get(), c.out, c.sent) == link::IoStatus::Failed) {
            done.push_back(id);
            continue;
        }
        if (c.sent == c.out.size()) {
            c.out.clear();
            c.sent = 0;
        }
        if (c.closing && c.backlog() == 0)
            done.push_back(id);
    }
    for (const std::uint64_t id : done) {
        if (Connection* c = find(id)) {
            // Let the last answer reach the peer before the socket goes.
            ::shutdown(c->fd.get(), SHUT_WR);
        }
        drop(id);
    }
}

void Relay::run() {
    while (true) {
        std::vector<pollfd> fds{{stop_.fd(), POLLIN, 0}, {listener_.get(), POLLIN, 0}};
        std::vector<std::uint64_t> ids;
        bool throttled = false;
        for (auto& [id, connection] : connections_) {
            Connection& c = *connection;
            short events = c.backlog() > 0 ? POLLOUT : 0;
            if (!c.closing) {
                if (c.role == Role::Waiting) {
                    events |= POLLRDHUP;
                } else if (c.role != Role::Spliced) {
                    events |= POLLIN;
                } else if (const Connection* peer = find(c.peer);
                           peer != nullptr && peer->backlog() < kBacklogLimit) {
                    if (c.tokens >= 1.0)
                        events |= POLLIN;
                    else
                        throttled = true;
                }
            }
            fds.push_back({c.fd.get(), events, 0});
            ids.push_back(id);
        }
        ::poll(fds.data(), fds.size(), throttled ? 20 : 500);
        if (fds[0].revents != 0) {
            stop_.drain();
            return;
        }
        if (fds[1].revents != 0)
            accept_new();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const short got = fds[i + 2].revents;
            if ((got & (POLLIN | POLLHUP | POLLERR | POLLRDHUP)) != 0)
                on_readable(ids[i]);
        }
        // Throttled sides earn their tokens back as time passes.
        const auto now = Clock::now();
        const double rate = static_cast<double>(limits_.bytes_per_second);
        for (auto& [id, connection] : connections_) {
            Connection& c = *connection;
            if (c.role != Role::Spliced)
                continue;
            c.tokens = std::min(
                rate, c.tokens + rate * std::chrono::duration<double>(now - c.refilled).count());
            c.refilled = now;
        }
        check_times();
        sweep();
    }
}

}  // namespace remote_relay
