#include "runtime/callstream/link/secure_link.hpp"

#include <poll.h>

#include <cerrno>

namespace orvo_callstream::link {

namespace {
// How much one pull reads from the socket, so that one busy connection cannot keep its thread
// from its other duties.
constexpr std::size_t kPullBytes = 256u << 10;
}  // namespace

SecureLink::SecureLink(Fd socket, std::unique_ptr<TlsChannel> tls, Carriage carriage)
    : socket_(std::move(socket)), tls_(std::move(tls)), carriage_(carriage) {}

bool SecureLink::queue(std::span<const std::uint8_t> frame) {
    if (!tls_->write(frame))
        return false;
    tls_->take_output(outgoing_);
    return true;
}

void SecureLink::close_tls() {
    tls_->close();
    tls_->take_output(outgoing_);
}

bool SecureLink::flush() {
    if (sent_ == outgoing_.size())
        return true;
    if (write_available(socket_.get(), outgoing_, sent_) == IoStatus::Failed)
        return false;
    if (sent_ == outgoing_.size()) {
        outgoing_.clear();
        sent_ = 0;
    } else if (sent_ > (1u << 20)) {
        outgoing_.erase(outgoing_.begin(), outgoing_.begin() + static_cast<std::ptrdiff_t>(sent_));
        sent_ = 0;
    }
    return true;
}

PullOutcome SecureLink::feed_carried(std::span<const std::uint8_t> bytes) {
    if (carriage_ == Carriage::Plain) {
        tls_->feed(bytes);
        return {};
    }
    relay_frames_.append(bytes);
    while (carrier_end_ == LinkState::Open) {
        auto next = relay_frames_.next();
        if (std::holds_alternative<NeedMoreBytes>(next))
            break;
        if (auto* error = std::get_if<RecordError>(&next))
            return {LinkState::Failed, "the relay sent a bad frame: " + error->text};
        auto message = relay::decode(std::get<Frame>(next).body);
        if (auto* data = std::get_if<relay::Data>(&std::get<relay::Message>(message))) {
            tls_->feed(data->bytes);
        } else if (std::holds_alternative<relay::PeerClosed>(std::get<relay::Message>(message))) {
            carrier_end_ = LinkState::PeerGone;
        } else if (auto* error = std::get_if<RecordError>(&message)) {
            return {LinkState::Failed, "the relay sent a bad frame: " + error->text};
        } else {
            return {LinkState::Failed, "the relay sent an unexpected message"};
        }
    }
    return {};
}

PullOutcome SecureLink::decrypt(FrameReader& records) {
    std::vector<std::uint8_t> plain;
    const TlsReadState state = tls_->read(plain);
    records.append(plain);
    if (state == TlsReadState::Closed)
        return {LinkState::TlsClosed, {}};
    if (state == TlsReadState::Failed)
        return {LinkState::Failed, tls_->error()};
    // Anything TLS wants to say back (key updates, alerts) goes out with the next flush.
    tls_->take_output(outgoing_);
    return {};
}

PullOutcome SecureLink::pull(FrameReader& records) {
    std::vector<std::uint8_t> bytes;
    IoStatus status = IoStatus::WouldBlock;
    if (carrier_end_ == LinkState::Open)
        status = read_available(socket_.get(), bytes, kPullBytes);
    const int read_error = errno;
    PullOutcome carried = feed_carried(bytes);
    PullOutcome outcome = decrypt(records);
    if (outcome.state == LinkState::Open) {
        if (carried.state != LinkState::Open)
            outcome = carried;
        else if (carrier_end_ != LinkState::Open)
            outcome = {carrier_end_, {}};
        else if (status == IoStatus::EndOfStream)
            outcome = {LinkState::Lost, "the connection was closed"};
        else if (status == IoStatus::Failed)
            outcome = {LinkState::Lost, "the connection failed: " + system_text(read_error)};
    }
    outcome.bytes = bytes.size();
    return outcome;
}

std::variant<HandshakeDone, HandshakeFailed, PullOutcome, Cancelled> SecureLink::handshake_within(
    Clock::time_point deadline, const WakeFd& stop) {
    while (true) {
        HandshakeProgress progress = tls_->handshake();
        tls_->take_output(outgoing_);
        if (!flush())
            return PullOutcome{LinkState::Lost, "the connection failed: " + system_text(errno)};
        if (auto* failed = std::get_if<HandshakeFailed>(&progress)) {
            // Send the alert that tells the peer why, as far as the socket takes it now.
            return *failed;
        }
        if (std::holds_alternative<HandshakeDone>(progress) && unsent_bytes() == 0)
            return HandshakeDone{};
        const short events = unsent_bytes() > 0 ? POLLOUT : POLLIN;
        const Readiness ready = wait_for(socket_.get(), events, deadline, stop);
        if (ready == Readiness::Woken)
            return Cancelled{};
        if (ready == Readiness::TimedOut)
            return PullOutcome{LinkState::Lost, "the peer did not complete the handshake in time"};
        if (events == POLLOUT)
            continue;
        std::vector<std::uint8_t> bytes;
        const IoStatus status = read_available(socket_.get(), bytes, kPullBytes);
        const int read_error = errno;
        PullOutcome carried = feed_carried(bytes);
        if (carried.state != LinkState::Open)
            return carried;
        if (carrier_end_ != LinkState::Open) {
            // The peer's connection ended; whatever it sent is already fed, so give TLS one
            // more look (the peer's alert explains more than "gone").
            progress = tls_->handshake();
            if (auto* failed = std::get_if<HandshakeFailed>(&progress))
                return *failed;
            return PullOutcome{carrier_end_, {}};
        }
        if (status == IoStatus::EndOfStream) {
            progress = tls_->handshake();
            if (auto* failed = std::get_if<HandshakeFailed>(&progress))
                return *failed;
            return PullOutcome{LinkState::Lost, "the connection was closed"};
        }
        if (status == IoStatus::Failed)
            return PullOutcome{LinkState::Lost,
                               "the connection failed: " + system_text(read_error)};
    }
}

}  // namespace orvo_callstream::link
