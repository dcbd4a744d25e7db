#include "runtime/callstream/link/tls.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstring>
#include <mutex>

namespace orvo_callstream::link {

class TlsContext {
  public:
    TlsContext(SSL_CTX* ctx, TlsRole role) : ctx_(ctx), role_(role) {}
    ~TlsContext() { SSL_CTX_free(ctx_); }
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;
    SSL_CTX* get() const { return ctx_; }
    TlsRole role() const { return role_; }

  private:
    SSL_CTX* ctx_;
    TlsRole role_;
};

namespace {

std::string openssl_text(const char* what) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return what;
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    return std::string(what) + ": " + buffer;
}

// The channel a verification belongs to, found through its SSL object.
int channel_index() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

struct PeerCheck {
    std::optional<EndpointKey> expected;
    std::optional<EndpointKey> proven;
    bool mismatch = false;
};

std::optional<EndpointKey> ed25519_key_of(X509* cert) {
    EVP_PKEY* key = cert ? X509_get0_pubkey(cert) : nullptr;
    EndpointKey raw{};
    std::size_t length = raw.size();
    if (key == nullptr || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519 ||
        EVP_PKEY_get_raw_public_key(key, raw.data(), &length) != 1 || length != raw.size())
        return std::nullopt;
    return raw;
}

// Replaces chain verification: a self-signed certificate says nothing by itself; the TLS 1.3
// CertificateVerify message proves the peer holds the certificate's key, and the key is what
// we check.
int verify_peer(X509_STORE_CTX* store, void*) {
    SSL* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* check = ssl ? static_cast<PeerCheck*>(SSL_get_ex_data(ssl, channel_index())) : nullptr;
    const auto key = ed25519_key_of(X509_STORE_CTX_get0_cert(store));
    if (check == nullptr || !key) {
        X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
    if (check->expected && *check->expected != *key) {
        check->mismatch = true;
        X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
    check->proven = key;
    return 1;
}

int select_alpn(SSL*, const unsigned char** out, unsigned char* out_length,
                const unsigned char* offered, unsigned int offered_length, void*) {
    const std::size_t ours = std::strlen(kAlpnProtocol);
    for (unsigned int at = 0; at < offered_length;) {
        const unsigned int length = offered[at];
        if (at + 1 + length > offered_length)
            break;
        if (length == ours && std::memcmp(offered + at + 1, kAlpnProtocol, ours) == 0) {
            *out = offered + at + 1;
            *out_length = static_cast<unsigned char>(length);
            return SSL_TLSEXT_ERR_OK;
        }
        at += 1 + length;
    }
    return SSL_TLSEXT_ERR_ALERT_FATAL;
}

// A self-signed certificate for the key, valid from a day ago for ten years; nobody checks the
// dates, but some TLS stacks refuse certificates that are not yet or no longer valid.
X509* self_signed(EVP_PKEY* key, const Identity& identity) {
    X509* cert = X509_new();
    if (cert == nullptr)
        return nullptr;
    std::uint8_t serial_bytes[16];
    RAND_bytes(serial_bytes, sizeof serial_bytes);
    serial_bytes[0] &= 0x7f;
    BIGNUM* serial = BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr);
    const std::string name = endpoint_text(identity.public_key);
    X509_NAME* subject = X509_get_subject_name(cert);
    const bool ok = serial != nullptr && X509_set_version(cert, X509_VERSION_3) == 1 &&
                    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert)) != nullptr &&
                    X509_gmtime_adj(X509_getm_notBefore(cert), -86400) != nullptr &&
                    X509_gmtime_adj(X509_getm_notAfter(cert), 10L * 365 * 86400) != nullptr &&
                    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                               reinterpret_cast<const unsigned char*>(name.c_str()),
                                               -1, -1, 0) == 1 &&
                    X509_set_issuer_name(cert, subject) == 1 && X509_set_pubkey(cert, key) == 1 &&
                    X509_sign(cert, key, nullptr) > 0;
    BN_free(serial);
    if (!ok) {
        X509_free(cert);
        return nullptr;
    }
    return cert;
}

}  // namespace

std::variant<std::shared_ptr<TlsContext>, std::string> make_tls_context(TlsRole role,
                                                                        const Identity& identity) {
    ERR_clear_error();
    SSL_CTX* ctx = SSL_CTX_new(role == TlsRole::Client ? TLS_client_method() : TLS_server_method());
    if (ctx == nullptr)
        return openssl_text("could not make a TLS context");
    auto context = std::make_shared<TlsContext>(ctx, role);
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, identity.seed.data(),
                                                 identity.seed.size());
    X509* cert = key ? self_signed(key, identity) : nullptr;
    const bool ok = cert != nullptr && SSL_CTX_use_certificate(ctx, cert) == 1 &&
                    SSL_CTX_use_PrivateKey(ctx, key) == 1 && SSL_CTX_check_private_key(ctx) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok)
        return openssl_text("could not make the link certificate");
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    SSL_CTX_set_num_tickets(ctx, 0);
    SSL_CTX_set_cert_verify_callback(ctx, verify_peer, nullptr);
    if (role == TlsRole::Server) {
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        SSL_CTX_set_alpn_select_cb(ctx, select_alpn, nullptr);
    } else {
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    }
    return context;
}

struct TlsChannel::Impl {
    std::shared_ptr<TlsContext> context;
    SSL* ssl = nullptr;
    BIO* in = nullptr;   // owned by ssl
    BIO* out = nullptr;  // owned by ssl
    PeerCheck check;
    bool failed = false;
    ~Impl() { SSL_free(ssl); }
};

std::variant<std::unique_ptr<TlsChannel>, std::string> TlsChannel::create(
    std::shared_ptr<TlsContext> context, std::optional<EndpointKey> expected_peer) {
    ERR_clear_error();
    std::unique_ptr<TlsChannel> channel(new TlsChannel());
    auto impl = std::make_unique<Impl>();
    impl->context = std::move(context);
    impl->check.expected = expected_peer;
    impl->ssl = SSL_new(impl->context->get());
    impl->in = BIO_new(BIO_s_mem());
    impl->out = BIO_new(BIO_s_mem());
    if (impl->ssl == nullptr || impl->in == nullptr || impl->out == nullptr) {
        BIO_free(impl->in);
        BIO_free(impl->out);
        return openssl_text("could not start a TLS channel");
    }
    SSL_set_bio(impl->ssl, impl->in, impl->out);
    SSL_set_ex_data(impl->ssl, channel_index(), &impl->check);
    if (impl->context->role() == TlsRole::Client) {
        const std::size_t length = std::strlen(kAlpnProtocol);
        std::vector<unsigned char> alpn{static_cast<unsigned char>(length)};
        alpn.insert(alpn.end(), kAlpnProtocol, kAlpnProtocol + length);
        SSL_set_alpn_protos(impl->ssl, alpn.data(), static_cast<unsigned>(alpn.size()));
        SSL_set_connect_state(impl->ssl);
    } else {
        SSL_set_accept_state(impl->ssl);
    }
    channel->impl_ = std::move(impl);
    return channel;
}

TlsChannel::~TlsChannel() = default;

void TlsChannel::feed(std::span<const std::uint8_t> ciphertext) {
    if (!ciphertext.empty())
        BIO_write(impl_->in, ciphertext.data(), static_cast<int>(ciphertext.size()));
}

void TlsChannel::take_output(std::vector<std::uint8_t>& out) {
    const std::size_t pending = BIO_ctrl_pending(impl_->out);
    if (pending == 0)
        return;
    const std::size_t start = out.size();
    out.resize(start + pending);
    const int got = BIO_read(impl_->out, out.data() + start, static_cast<int>(pending));
    out.resize(start + static_cast<std::size_t>(got > 0 ? got : 0));
}

HandshakeProgress TlsChannel::handshake() {
    ERR_clear_error();
    const int rc = SSL_do_handshake(impl_->ssl);
    if (rc == 1) {
        const unsigned char* protocol = nullptr;
        unsigned int length = 0;
        SSL_get0_alpn_selected(impl_->ssl, &protocol, &length);
        if (length != std::strlen(kAlpnProtocol) ||
            std::memcmp(protocol, kAlpnProtocol, length) != 0) {
            impl_->failed = true;
            error_ = std::string("the peer does not speak ") + kAlpnProtocol;
            return HandshakeFailed{error_, false};
        }
        if (!impl_->check.proven) {
            impl_->failed = true;
            error_ = "the peer proved no key";
            return HandshakeFailed{error_, false};
        }
        peer_key_ = impl_->check.proven;
        return HandshakeDone{};
    }
    const int error = SSL_get_error(impl_->ssl, rc);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
        return HandshakeMore{};
    impl_->failed = true;
    error_ = openssl_text("TLS handshake failed");
    return HandshakeFailed{error_, impl_->check.mismatch};
}

bool TlsChannel::write(std::span<const std::uint8_t> plain) {
    if (impl_->failed)
        return false;
    ERR_clear_error();
    std::size_t written = 0;
    if (!plain.empty() && SSL_write_ex(impl_->ssl, plain.data(), plain.size(), &written) != 1) {
        impl_->failed = true;
        error_ = openssl_text("TLS write failed");
        return false;
    }
    return true;
}

TlsReadState TlsChannel::read(std::vector<std::uint8_t>& plain) {
    if (impl_->failed)
        return TlsReadState::Failed;
    std::uint8_t chunk[16384];
    while (true) {
        ERR_clear_error();
        std::size_t got = 0;
        if (SSL_read_ex(impl_->ssl, chunk, sizeof chunk, &got) == 1) {
            plain.insert(plain.end(), chunk, chunk + got);
            continue;
        }
        const int error = SSL_get_error(impl_->ssl, 0);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
            return TlsReadState::Open;
        if (error == SSL_ERROR_ZERO_RETURN)
            return TlsReadState::Closed;
        impl_->failed = true;
        error_ = openssl_text("TLS read failed");
        return TlsReadState::Failed;
    }
}

void TlsChannel::close() {
    if (!impl_->failed) {
        ERR_clear_error();
        SSL_shutdown(impl_->ssl);
    }
}

}  // namespace orvo_callstream::link
