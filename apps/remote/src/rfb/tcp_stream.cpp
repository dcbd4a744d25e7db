#include "rfb/tcp_stream.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>
#include <variant>

#include "net/tcp_connect.hpp"

namespace remote::rfb {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

RfbError cancelled_error() {
    return {RfbErrorKind::Cancelled, "session dropped"};
}

}  // namespace

RfbError system_error(int err) {
    if (err == ECONNREFUSED) {
        return {RfbErrorKind::Refused, "Connection refused"};
    }
    if (err == ETIMEDOUT) {
        return {RfbErrorKind::TimedOut, "Connection timed out"};
    }
    return {RfbErrorKind::System, std::system_category().message(err)};
}

RfbResult<TcpStream> TcpStream::connect(const std::string& host, std::uint16_t port,
                                        CancelCheck cancelled) {
    auto connected = net::connect_tcp(host, port, cancelled);
    if (auto* error = std::get_if<net::ConnectError>(&connected)) {
        switch (error->kind) {
            case net::ConnectFailure::Refused:
                return RfbError{RfbErrorKind::Refused, std::move(error->text)};
            case net::ConnectFailure::TimedOut:
                return RfbError{RfbErrorKind::TimedOut, std::move(error->text)};
            case net::ConnectFailure::Cancelled:
                return cancelled_error();
            case net::ConnectFailure::NoAddress:
            case net::ConnectFailure::System:
                break;
        }
        return RfbError{RfbErrorKind::System, std::move(error->text)};
    }
    const int fd = std::get<net::Socket>(connected).release();
    const int one = 1;
    static_cast<void>(::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one));
    return TcpStream(fd, std::move(cancelled));
}

TcpStream::TcpStream(int fd, CancelCheck cancelled)
    : fd_(fd), cancelled_(std::move(cancelled)), buffer_(kBufferSize) {}

TcpStream::TcpStream(TcpStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      cancelled_(std::move(other.cancelled_)),
      buffer_(std::move(other.buffer_)),
      begin_(other.begin_),
      end_(other.end_) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        cancelled_ = std::move(other.cancelled_);
        buffer_ = std::move(other.buffer_);
        begin_ = other.begin_;
        end_ = other.end_;
    }
    return *this;
}

TcpStream::~TcpStream() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

RfbResult<bool> TcpStream::wait_for(short events,
                                    std::optional<std::chrono::steady_clock::time_point> deadline) {
    for (;;) {
        if (cancelled_ && cancelled_()) {
            return cancelled_error();
        }
        auto slice = kCancelSlice;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            slice = std::min(slice, left);
        }
        pollfd p{fd_, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(slice.count()));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return system_error(errno);
        }
        if (n > 0) {
            return true;  // ready, or an error/hang-up that the next call reports
        }
    }
}

RfbStatus TcpStream::fill_buffer() {
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
        if (n > 0) {
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
            return ok_status();
        }
        if (n == 0) {
            return end_of_stream_error();
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return system_error(errno);
        }
        auto ready = wait_for(POLLIN, std::nullopt);
        if (!ready) {
            return ready.error();
        }
    }
}

RfbStatus TcpStream::read_exact(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        if (begin_ == end_) {
            if (auto r = fill_buffer(); !r) {
                return r;
            }
        }
        const std::size_t n = std::min(end_ - begin_, out.size() - done);
        std::memcpy(out.data() + done, buffer_.data() + begin_, n);
        begin_ += n;
        done += n;
    }
    return ok_status();
}

RfbResult<std::span<const std::uint8_t>> TcpStream::read_some(std::size_t max) {
    if (begin_ == end_) {
        if (auto r = fill_buffer(); !r) {
            return r.error();
        }
    }
    const std::size_t n = std::min(end_ - begin_, max);
    const auto view = std::span<const std::uint8_t>(buffer_.data() + begin_, n);
    begin_ += n;
    return view;
}

RfbResult<TcpStream::Wake> TcpStream::wait_server_or(
    int other_fd, std::chrono::steady_clock::time_point deadline) {
    if (begin_ != end_) {
        return Wake::Server;
    }
    for (;;) {
        if (cancelled_ && cancelled_()) {
            return cancelled_error();
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return Wake::Deadline;
        }
        // Without an event descriptor the cancel check is the only way to notice the owner
        // leaving, so the wait is sliced as every other wait here.
        const auto slice = other_fd >= 0 ? left : std::min(left, kCancelSlice);
        std::array<pollfd, 2> fds{pollfd{fd_, POLLIN, 0}, pollfd{other_fd, POLLIN, 0}};
        const int n = ::poll(fds.data(), fds.size(), static_cast<int>(slice.count()));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return system_error(errno);
        }
        if (fds[0].revents != 0) {
            return Wake::Server;  // data, or an error/hang-up that the next read reports
        }
        if (fds[1].revents != 0) {
            return Wake::Other;
        }
    }
}

RfbStatus TcpStream::write_all(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return system_error(errno);
        }
        auto ready = wait_for(POLLOUT, std::nullopt);
        if (!ready) {
            return ready.error();
        }
    }
    return ok_status();
}

}  // namespace remote::rfb
