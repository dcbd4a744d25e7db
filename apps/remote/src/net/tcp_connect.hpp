#pragma once
// Opening a TCP connection to a host text exactly as the profile names it: every address the
// resolver gives, in its order, until one accepts. A name that resolves to an address with no
// listener first (say ::1 before 127.0.0.1) still connects. Waits are sliced so that a dropped
// session is noticed; there is no time limit of our own, the system's connect timeout applies.

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace remote::net {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// The addresses of (host, port) in the resolver's order, or its error text.
using Resolution = std::variant<std::vector<SocketAddress>, std::string>;
using Resolver = std::function<Resolution(const std::string& host, std::uint16_t port)>;

// The system resolver for stream sockets, any address family, in its preference order.
Resolution resolve_tcp(const std::string& host, std::uint16_t port);

enum class ConnectFailure {
    NoAddress,  // the resolver answered with nothing, or could not answer
    Refused,    // the last address refused the connection
    TimedOut,   // the last address did not answer in the system's time
    System,     // any other socket error of the last address
    Cancelled,  // the caller gave up
};

struct ConnectError {
    ConnectFailure kind = ConnectFailure::System;
    std::string text;
    bool operator==(const ConnectError&) const = default;
};

inline constexpr const char* kNoAddressText = "could not resolve to any address";

// A connected socket file descriptor, closed with the object unless released.
class Socket {
  public:
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();

    int get() const { return fd_; }
    int release();

  private:
    int fd_ = -1;
};

using CancelCheck = std::function<bool()>;

// Resolves and tries each address in order; the socket comes back in non-blocking mode. When
// every address fails, the last attempt's error is the result.
std::variant<Socket, ConnectError> connect_tcp(const std::string& host, std::uint16_t port,
                                               const CancelCheck& cancelled,
                                               const Resolver& resolve = resolve_tcp);

// Closes a connection so that what is still in flight reaches the peer. Closing a socket with
// unread input makes the kernel reset the connection, and the peer may then drop data it had not
// read yet; so this sends the end of stream, discards input until the peer closes too or the
// time is up, and only then closes.
void close_gracefully(int fd, std::chrono::milliseconds limit);

// The error for an errno value of a connection attempt.
ConnectError connect_error(int err);

}  // namespace remote::net
