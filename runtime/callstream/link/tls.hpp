#pragma once
// TLS 1.3 between a controller (client) and a device (server), each presenting a self-signed
// certificate for its Ed25519 link key. Trust is the key itself: the controller accepts only the
// device key it asked for; the device accepts any controller that proves a key and leaves the
// decision to its consent check. ALPN names the protocol and its version, so a peer speaking
// anything else fails the handshake instead of misreading records.
//
// The channel works on byte buffers (memory BIOs), not sockets: the caller moves ciphertext
// between it and whatever carries it (a plain socket, or a relay's Data frames).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "runtime/callstream/link/identity.hpp"

namespace orvo_callstream::link {

inline constexpr const char* kAlpnProtocol = "orvo-link/1";

enum class TlsRole { Client, Server };

// An SSL context with this end's certificate, made once per key and role.
class TlsContext;
std::variant<std::shared_ptr<TlsContext>, std::string> make_tls_context(TlsRole role,
                                                                        const Identity& identity);

struct HandshakeDone {};
struct HandshakeMore {};
struct HandshakeFailed {
    std::string text;
    bool key_mismatch = false;  // the peer proved a key other than the expected one
};
using HandshakeProgress = std::variant<HandshakeDone, HandshakeMore, HandshakeFailed>;

enum class TlsReadState { Open, Closed, Failed };

class TlsChannel {
  public:
    // A client's `expected_peer` is the only key it accepts; a server passes nothing.
    static std::variant<std::unique_ptr<TlsChannel>, std::string> create(
        std::shared_ptr<TlsContext> context, std::optional<EndpointKey> expected_peer);
    ~TlsChannel();
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    // Ciphertext that arrived from the peer.
    void feed(std::span<const std::uint8_t> ciphertext);
    // Ciphertext to send to the peer, appended to `out`.
    void take_output(std::vector<std::uint8_t>& out);

    HandshakeProgress handshake();
    // The peer's key once the handshake is done.
    const std::optional<EndpointKey>& peer_key() const { return peer_key_; }

    // Encrypts `plain`; its ciphertext waits in take_output(). False after a failure.
    bool write(std::span<const std::uint8_t> plain);
    // Appends the plaintext available now. Closed: the peer sent close_notify.
    TlsReadState read(std::vector<std::uint8_t>& plain);
    // The last failure's text.
    const std::string& error() const { return error_; }
    // Queues close_notify.
    void close();

  private:
    TlsChannel() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::optional<EndpointKey> peer_key_;
    std::string error_;
};

}  // namespace orvo_callstream::link
