#include "runtime/callstream/link/socket_io.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace orvo_callstream::link {

std::string system_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int Fd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void Fd::reset() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

WakeFd::WakeFd() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void WakeFd::ring() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t wrote = ::write(fd_.get(), &one, sizeof one);
}

void WakeFd::drain() const {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd_.get(), &count, sizeof count);
}

namespace {

int milliseconds_until(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
        return 0;
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 60'000));
}

bool stop_rang(const WakeFd& stop) {
    pollfd p{stop.fd(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

}  // namespace

Readiness wait_for(int fd, short events, Clock::time_point deadline, const WakeFd& stop) {
    while (true) {
        pollfd fds[2] = {{fd, events, 0}, {stop.fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, milliseconds_until(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (fds[1].revents != 0)
            return Readiness::Woken;
        if (ready > 0)
            return Readiness::Ready;
        if (Clock::now() >= deadline)
            return Readiness::TimedOut;
    }
}

std::variant<Fd, std::string, Cancelled> connect_within(const RelayAddress& relay,
                                                        Clock::time_point deadline,
                                                        const WakeFd& stop) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(relay.port);
    const int rc = ::getaddrinfo(relay.host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0)
        return relay.text() + ": " + ::gai_strerror(rc);
    std::string last = relay.text() + ": could not resolve to any address";
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        Fd fd(
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (!fd.valid()) {
            last = relay.text() + ": " + system_text(errno);
            continue;
        }
        if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            last = relay.text() + ": " + system_text(errno);
            continue;
        }
        const Readiness ready = wait_for(fd.get(), POLLOUT, deadline, stop);
        if (ready == Readiness::Woken) {
            ::freeaddrinfo(found);
            return Cancelled{};
        }
        if (ready == Readiness::TimedOut) {
            last = relay.text() + ": " + system_text(ETIMEDOUT);
            break;
        }
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            last = relay.text() + ": " + system_text(error);
            continue;
        }
        // Input records and small frames go out at once.
        const int on = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::freeaddrinfo(found);
        return fd;
    }
    ::freeaddrinfo(found);
    if (stop_rang(stop))
        return Cancelled{};
    return last;
}

IoStatus read_available(int fd, std::vector<std::uint8_t>& into, std::size_t limit) {
    std::size_t total = 0;
    std::uint8_t chunk[16384];
    while (total < limit) {
        const ssize_t got = ::recv(fd, chunk, std::min(sizeof chunk, limit - total), 0);
        if (got > 0) {
            into.insert(into.end(), chunk, chunk + got);
            total += static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0)
            return total > 0 ? IoStatus::Progress : IoStatus::EndOfStream;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return total > 0 ? IoStatus::Progress : IoStatus::WouldBlock;
        return total > 0 ? IoStatus::Progress : IoStatus::Failed;
    }
    return IoStatus::Progress;
}

IoStatus write_available(int fd, const std::vector<std::uint8_t>& bytes, std::size_t& offset) {
    bool wrote_any = false;
    while (offset < bytes.size()) {
        const ssize_t wrote =
            ::send(fd, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
        if (wrote > 0) {
            offset += static_cast<std::size_t>(wrote);
            wrote_any = true;
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return wrote_any ? IoStatus::Progress : IoStatus::WouldBlock;
        return IoStatus::Failed;
    }
    return IoStatus::Progress;
}

std::optional<std::string> write_all_within(int fd, const std::vector<std::uint8_t>& bytes,
                                            Clock::time_point deadline, const WakeFd& stop) {
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const IoStatus status = write_available(fd, bytes, offset);
        if (status == IoStatus::Failed)
            return "the connection failed: " + system_text(errno);
        if (offset == bytes.size())
            break;
        const Readiness ready = wait_for(fd, POLLOUT, deadline, stop);
        if (ready == Readiness::Woken)
            return std::string("stopped");
        if (ready == Readiness::TimedOut)
            return std::string("the connection did not take data in time");
    }
    return std::nullopt;
}

std::variant<relay::Message, std::string, Cancelled, TimedOut> read_message_within(
    int fd, FrameReader& reader, Clock::time_point deadline, const WakeFd& stop) {
    while (true) {
        auto next = reader.next();
        if (auto* frame = std::get_if<Frame>(&next)) {
            auto message = relay::decode(frame->body);
            if (auto* error = std::get_if<RecordError>(&message))
                return error->text;
            return std::get<relay::Message>(std::move(message));
        }
        if (auto* error = std::get_if<RecordError>(&next))
            return error->text;
        std::vector<std::uint8_t> bytes;
        // One frame at most: what follows it belongs to whoever reads the connection next.
        const IoStatus status = read_available(fd, bytes, 1);
        if (status == IoStatus::Progress) {
            reader.append(bytes);
            continue;
        }
        if (status == IoStatus::EndOfStream)
            return std::string("the relay closed the connection");
        if (status == IoStatus::Failed)
            return "the connection failed: " + system_text(errno);
        const Readiness ready = wait_for(fd, POLLIN, deadline, stop);
        if (ready == Readiness::Woken)
            return Cancelled{};
        if (ready == Readiness::TimedOut)
            return TimedOut{};
    }
}

}  // namespace orvo_callstream::link
