#pragma once
// The relay: pairs a controller with a registered device and copies bytes between them.
//
// It keeps nothing but live connections: devices registered on their control connections (each
// proved its key by signing a fresh challenge), controllers waiting for their device to open a
// data connection, and spliced pairs. What it copies is TLS between the two ends; it can neither
// read it nor pass for either end. Limits bound what one host can make it hold: registrations,
// waiting controllers, open connections, bytes per second per direction and idle time.
//
// One thread serves everything in a poll() loop; stop() may be called from any thread or a
// signal handler.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "runtime/callstream/link/socket_io.hpp"

namespace remote_relay {

struct RelayLimits {
    std::size_t max_registrations = 1024;
    std::size_t max_pending = 256;  // controllers waiting for their device
    std::size_t max_connections = 4096;
    std::size_t bytes_per_second = 8u << 20;  // per direction of each spliced pair
    std::chrono::milliseconds idle{std::chrono::seconds(60)};
    std::chrono::milliseconds first_message{std::chrono::seconds(10)};
    std::chrono::milliseconds device_answer{std::chrono::seconds(10)};
};

class Relay {
  public:
    // Listens on host:port (port 0: any free port).
    static std::variant<std::unique_ptr<Relay>, std::string> listen(const std::string& host,
                                                                    std::uint16_t port,
                                                                    RelayLimits limits);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    std::uint16_t port() const { return port_; }
    // Serves until stop().
    void run();
    void stop() const { stop_.ring(); }

  private:
    struct Connection;
    Relay(orvo_callstream::link::Fd listener, std::uint16_t port, RelayLimits limits);

    void accept_new();
    void on_readable(std::uint64_t id);
    void on_message(Connection& connection, const orvo_callstream::link::relay::Message& message);
    void on_register(Connection& connection, const orvo_callstream::link::relay::Register& m);
    void on_proof(Connection& connection, const orvo_callstream::link::relay::Proof& m);
    void on_connect(Connection& connection, const orvo_callstream::link::relay::Connect& m);
    void on_accept(Connection& connection, const orvo_callstream::link::relay::Accept& m);
    void splice_read(Connection& connection);
    void send(Connection& connection, const orvo_callstream::link::relay::Message& message);
    void refuse(Connection& connection, const std::string& text);
    void check_times();
    void drop(std::uint64_t id);
    void sweep();
    std::size_t count_pending() const;
    // Live registrations, leaving out those of `besides` when given.
    std::size_t count_registered(const orvo_callstream::EndpointKey* besides = nullptr) const;
    Connection* find(std::uint64_t id);

    orvo_callstream::link::Fd listener_;
    std::uint16_t port_;
    RelayLimits limits_;
    orvo_callstream::link::WakeFd stop_;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, std::unique_ptr<Connection>> connections_;
};

}  // namespace remote_relay
