#pragma once
// One end of the encrypted channel over its TCP connection: the TLS channel, the socket, and the
// relay's framing on the controller's side (Data frames and PeerClosed). Used by the worker
// threads of both ends; not thread-safe itself.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "runtime/callstream/link/records.hpp"
#include "runtime/callstream/link/socket_io.hpp"
#include "runtime/callstream/link/tls.hpp"

namespace orvo_callstream::link {

enum class Carriage {
    Plain,        // the device's data connection: TLS bytes as they are
    RelayFramed,  // the controller's connection: TLS bytes inside the relay's Data frames
};

enum class LinkState {
    Open,
    TlsClosed,  // the peer closed the channel (close_notify)
    PeerGone,   // the relay says the peer's connection ended
    Lost,       // the connection ended or failed without either of the above
    Failed,     // a TLS or framing fault; see the text
};

struct PullOutcome {
    LinkState state = LinkState::Open;
    std::string text;
    std::size_t bytes = 0;  // bytes that came from the socket
};

class SecureLink {
  public:
    SecureLink(Fd socket, std::unique_ptr<TlsChannel> tls, Carriage carriage);

    int fd() const { return socket_.get(); }
    const std::optional<EndpointKey>& peer_key() const { return tls_->peer_key(); }

    // Runs the handshake until it is done, fails, the deadline passes or `stop` rings.
    std::variant<HandshakeDone, HandshakeFailed, PullOutcome, Cancelled> handshake_within(
        Clock::time_point deadline, const WakeFd& stop);

    // Encrypts one frame; false when the channel has failed.
    bool queue(std::span<const std::uint8_t> frame);
    // Queues close_notify.
    void close_tls();
    // Ciphertext waiting for the socket.
    std::size_t unsent_bytes() const { return outgoing_.size() - sent_; }
    // Writes what the socket takes now; false when the connection failed.
    bool flush();

    // Reads what the socket holds now and appends the plaintext to `records`. Plaintext that
    // came before an end is always appended first.
    PullOutcome pull(FrameReader& records);

  private:
    PullOutcome feed_carried(std::span<const std::uint8_t> bytes);
    PullOutcome decrypt(FrameReader& records);

    Fd socket_;
    std::unique_ptr<TlsChannel> tls_;
    Carriage carriage_;
    FrameReader relay_frames_{relay::kMaxDataFrameBytes};
    std::vector<std::uint8_t> outgoing_;
    std::size_t sent_ = 0;
    LinkState carrier_end_ = LinkState::Open;
};

}  // namespace orvo_callstream::link
