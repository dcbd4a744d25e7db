#include "net/tcp_connect.hpp"

#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

namespace remote::net {
namespace {

constexpr std::chrono::milliseconds kCancelSlice{50};

struct AddrInfoFree {
    void operator()(addrinfo* p) const { freeaddrinfo(p); }
};

ConnectError cancelled_error() {
    return {ConnectFailure::Cancelled, "session dropped"};
}

// Connects one address, waiting in slices so that a dropped session is noticed.
std::variant<Socket, ConnectError> connect_one(const SocketAddress& address,
                                               const CancelCheck& cancelled) {
    Socket socket(
        ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        return connect_error(errno);
    }
    const auto* raw = reinterpret_cast<const sockaddr*>(&address.storage);
    if (::connect(socket.get(), raw, address.length) == 0) {
        return socket;
    }
    if (errno != EINPROGRESS && errno != EINTR) {
        return connect_error(errno);
    }
    for (;;) {
        if (cancelled && cancelled()) {
            return cancelled_error();
        }
        pollfd p{socket.get(), POLLOUT, 0};
        const int n = ::poll(&p, 1, static_cast<int>(kCancelSlice.count()));
        if (n < 0 && errno != EINTR) {
            return connect_error(errno);
        }
        if (n > 0) {
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
                err = errno;
            }
            if (err != 0) {
                return connect_error(err);
            }
            return socket;
        }
    }
}

}  // namespace

Socket::Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Socket::~Socket() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int Socket::release() {
    return std::exchange(fd_, -1);
}

void close_gracefully(int fd, std::chrono::milliseconds limit) {
    if (fd < 0) {
        return;
    }
    if (::shutdown(fd, SHUT_WR) == 0) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char discard[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd p{fd, POLLIN, 0};
            const int n = ::poll(&p, 1, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            const ssize_t got = ::recv(fd, discard, sizeof discard, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                break;  // the peer closed too, or the connection is gone
            }
        }
    }
    ::close(fd);
}

ConnectError connect_error(int err) {
    if (err == ECONNREFUSED) {
        return {ConnectFailure::Refused, "Connection refused"};
    }
    if (err == ETIMEDOUT) {
        return {ConnectFailure::TimedOut, "Connection timed out"};
    }
    return {ConnectFailure::System, std::system_category().message(err)};
}

Resolution resolve_tcp(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* raw = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &raw);
    const std::unique_ptr<addrinfo, AddrInfoFree> list(raw);
    if (rc != 0) {
        return rc == EAI_SYSTEM ? std::system_category().message(errno)
                                : std::string(::gai_strerror(rc));
    }
    std::vector<SocketAddress> addresses;
    for (const addrinfo* ai = list.get(); ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_addrlen > sizeof(sockaddr_storage)) {
            continue;
        }
        SocketAddress address;
        std::memcpy(&address.storage, ai->ai_addr, ai->ai_addrlen);
        address.length = ai->ai_addrlen;
        addresses.push_back(address);
    }
    return addresses;
}

std::variant<Socket, ConnectError> connect_tcp(const std::string& host, std::uint16_t port,
                                               const CancelCheck& cancelled,
                                               const Resolver& resolve) {
    Resolution resolved = resolve(host, port);
    if (auto* error = std::get_if<std::string>(&resolved)) {
        return ConnectError{ConnectFailure::NoAddress, std::move(*error)};
    }
    ConnectError last{ConnectFailure::NoAddress, kNoAddressText};
    for (const SocketAddress& address : std::get<std::vector<SocketAddress>>(resolved)) {
        auto attempt = connect_one(address, cancelled);
        if (std::holds_alternative<Socket>(attempt)) {
            return attempt;
        }
        last = std::get<ConnectError>(std::move(attempt));
        if (last.kind == ConnectFailure::Cancelled) {
            break;
        }
    }
    return last;
}

}  // namespace remote::net
