#include "ssh/ssh_worker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <variant>
#include <vector>

#include "known_hosts/host_key_identity.hpp"
#include "ssh/client_settings.hpp"
#include "ssh/libssh_handles.hpp"
#include "ssh/ssh_pump.hpp"
#include "transport/credentials.hpp"

namespace remote::ssh {
namespace {

// How long the server gets, after our disconnect message, to take what is still in flight.
constexpr std::chrono::milliseconds kClosingTime{2000};

// How a setup step ended: go on, stop quietly (the owner left), or fail with a text.
struct Stop {};
using Step = std::variant<std::monostate, Stop, std::string>;

// The connected TCP socket as libssh holds it. libssh closes a socket given with SSH_OPTIONS_FD
// itself when the connection fails or when the session is freed while it still holds it, but
// ssh_disconnect only lets go of it. So it is ours to close exactly when ssh_disconnect is called
// while libssh still has it open.
struct HandedSocket {
    socket_t fd = SSH_INVALID_SOCKET;
};

// Connects every resolved address in order, hands the socket to libssh and runs the handshake.
Step connect_and_check(ssh_session session, const SshLaunch& launch, const SshTuning& tuning,
                       SshWorkerIo& io, HandedSocket& handed) {
    auto connected = net::connect_tcp(
        launch.host, launch.port, [&] { return io.input.closed(); }, tuning.resolve);
    if (const auto* error = std::get_if<net::ConnectError>(&connected)) {
        if (error->kind == net::ConnectFailure::Cancelled) {
            return Stop{};
        }
        return "connect: " + error->text;
    }
    net::Socket& socket = std::get<net::Socket>(connected);
    socket_t fd = socket.get();
    if (ssh_options_set(session, SSH_OPTIONS_FD, &fd) != SSH_OK) {
        return "connect: " + std::string(ssh_get_error(session));
    }
    handed.fd = socket.release();
    const StepResult shook =
        drive_step(session, io.input, SSH_AGAIN, [&] { return ssh_connect(session); });
    if (shook.abandoned) {
        return Stop{};
    }
    if (shook.code != SSH_OK) {
        return "connect: " + std::string(ssh_get_error(session));
    }
    // The host key is checked after key exchange and before anything of ours is sent.
    ssh_key raw = nullptr;
    if (ssh_get_server_publickey(session, &raw) != SSH_OK) {
        return "connect: " + std::string(ssh_get_error(session));
    }
    const KeyHandle key(raw);
    // libssh does not tell which signature hash it negotiated for an RSA host key, so RSA keys
    // are identified by the key alone, the same way on every connection.
    const auto identity = host_key_identity(key.get(), RsaSignatureHash::None);
    if (!identity.ok()) {
        return "connect: " + identity.error();
    }
    if (auto review =
            review_host_key(launch.known_hosts_path, launch.host, launch.port, identity.value())) {
        io.review->set(*review);
        return host_key_message(*review, launch.host, launch.port);
    }
    return std::monostate{};
}

// Private-key files are a few kilobytes; anything far larger is not one.
constexpr off_t kMaxKeyFileBytes = 1 << 20;

// The key file's text, read straight into a Secret with no buffered copy on the way; the
// system's text when it cannot be read.
std::variant<Secret, std::string> read_key_text(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::string(std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int err = errno;
        ::close(fd);
        return std::string(std::strerror(err));
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return std::string(std::strerror(EISDIR));
    }
    if (!S_ISREG(info.st_mode) || info.st_size > kMaxKeyFileBytes) {
        ::close(fd);
        return std::string("not a private key file");
    }
    std::vector<char> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int err = n < 0 ? errno : 0;
            ::close(fd);
            wipe_bytes(bytes.data(), bytes.size());
            return std::string(err != 0 ? std::strerror(err) : "the file changed while read");
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    Secret text(std::string_view(bytes.data(), bytes.size()));
    wipe_bytes(bytes.data(), bytes.size());
    return text;
}

std::variant<KeyHandle, std::string> load_private_key(const SshPublicKey& auth) {
    const auto failure = [&](const std::string& why) {
        return "load key " + auth.key_path.string() + ": " + why;
    };
    auto text = read_key_text(auth.key_path);
    if (const auto* error = std::get_if<std::string>(&text)) {
        return failure(*error);
    }
    ssh_key key = nullptr;
    const char* passphrase = auth.passphrase ? auth.passphrase->c_str() : nullptr;
    if (ssh_pki_import_privkey_base64(std::get<Secret>(text).c_str(), passphrase, nullptr, nullptr,
                                      &key) != SSH_OK) {
        return failure(auth.passphrase
                           ? "not a private key, or the passphrase does not open it"
                           : "not a private key, or it needs REMOTE_SSH_KEY_PASSPHRASE");
    }
    return KeyHandle(key);
}

Step authenticate(ssh_session session, const SshLaunch& launch, const InputReceiver& input) {
    StepResult result;
    if (const auto* password = std::get_if<SshPassword>(&launch.auth)) {
        result = drive_step(session, input, SSH_AUTH_AGAIN, [&] {
            return ssh_userauth_password(session, nullptr, password->password.c_str());
        });
    } else {
        auto key = load_private_key(std::get<SshPublicKey>(launch.auth));
        if (auto* error = std::get_if<std::string>(&key)) {
            return *error;
        }
        // Asking for "none" first lets libssh read the server's server-sig-algs, which decides
        // the RSA signature hash it signs with.
        result = drive_step(session, input, SSH_AUTH_AGAIN,
                            [&] { return ssh_userauth_none(session, nullptr); });
        if (!result.abandoned && result.code != SSH_AUTH_SUCCESS && result.code != SSH_AUTH_ERROR) {
            const ssh_key private_key = std::get<KeyHandle>(key).get();
            result = drive_step(session, input, SSH_AUTH_AGAIN, [&] {
                return ssh_userauth_publickey(session, nullptr, private_key);
            });
        }
    }
    if (result.abandoned) {
        return Stop{};
    }
    if (result.code == SSH_AUTH_ERROR) {
        return std::string(ssh_get_error(session));
    }
    if (result.code != SSH_AUTH_SUCCESS) {
        return std::string("Authentication failed");
    }
    return std::monostate{};
}

// A refusal is the server's answer, not a failure of the connection: the channel stays usable.
bool refused_by_server(ssh_session session) {
    return ssh_get_error_code(session) == SSH_REQUEST_DENIED;
}

Step open_shell(ssh_session session, ssh_channel channel, const SshLaunch& launch,
                const InputReceiver& input) {
    const auto run = [&](auto&& call, bool refusal_is_fine) -> Step {
        const StepResult result = drive_step(session, input, SSH_AGAIN, call);
        if (result.abandoned) {
            return Stop{};
        }
        if (result.code != SSH_OK && !(refusal_is_fine && refused_by_server(session))) {
            return std::string(ssh_get_error(session));
        }
        return std::monostate{};
    };
    Step step = run([&] { return ssh_channel_open_session(channel); }, false);
    if (step.index() != 0) {
        return step;
    }
    // libssh always asks for the pseudo-terminal's reply and waits for it; a server that refuses
    // one (sshd with PermitTTY no) still runs the shell, so the refusal is passed over.
    step = run(
        [&] {
            return ssh_channel_request_pty_size(channel, "xterm-256color", launch.columns,
                                                launch.rows);
        },
        true);
    if (step.index() != 0) {
        return step;
    }
    // The shell is asked for once and its reply is not awaited: a later success or failure
    // arrives like any other channel message, and a server without a shell closes the channel.
    const int code = ssh_channel_request_shell(channel);
    if (code == SSH_ERROR && !refused_by_server(session)) {
        return std::string(ssh_get_error(session));
    }
    return std::monostate{};
}

// libssh writes a message at once only while its last poll found the socket writable, and each
// write clears that mark; a message sent after the last poll waits in its buffer, and
// ssh_disconnect would close the connection with both unsent. Polling until nothing waits, then
// once more, gets the channel's last messages out and lets the disconnect message go at once.
void flush_before_disconnect(ssh_session session) {
    EventHandle event(ssh_event_new());
    if (!event || ssh_event_add_session(event.get(), session) != SSH_OK) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    do {
        ssh_event_dopoll(event.get(), 10);
    } while ((ssh_get_poll_flags(session) & SSH_WRITE_PENDING) != 0 &&
             ssh_is_connected(session) != 0 && std::chrono::steady_clock::now() < deadline);
    ssh_event_dopoll(event.get(), 0);
    ssh_event_remove_session(event.get(), session);
}

// The session procedure: none after a clean end (or when the owner left during setup), the
// failure text otherwise.
std::optional<std::string> run_procedure(const SshLaunch& launch, SshWorkerIo& io,
                                         const SshTuning& tuning) {
    SessionHandle session(ssh_new());
    if (!session) {
        return std::string("runtime: could not create an SSH session");
    }
    if (auto error = apply_client_settings(session.get(), launch.user)) {
        return "connect: " + *error;
    }
    ssh_set_blocking(session.get(), 0);

    const auto as_result = [](const Step& step) -> std::optional<std::string> {
        if (const auto* text = std::get_if<std::string>(&step)) {
            return *text;
        }
        return std::nullopt;
    };
    HandedSocket handed;
    Step step = connect_and_check(session.get(), launch, tuning, io, handed);
    if (step.index() == 0) {
        step = authenticate(session.get(), launch, io.input);
    }
    if (step.index() != 0) {
        return as_result(step);
    }
    ChannelHandle channel(ssh_channel_new(session.get()));
    if (!channel) {
        return std::string(ssh_get_error(session.get()));
    }
    ShellPump pump(io.input, io.output, tuning.inactivity);
    pump.attach(session.get(), channel.get());
    step = open_shell(session.get(), channel.get(), launch, io.input);
    if (step.index() != 0) {
        return as_result(step);
    }
    io.status->set(SessionStatus::connected());

    if (auto error = pump.run()) {
        return error;
    }
    // libssh releases its channels when it disconnects, so ours goes first.
    channel.reset();
    flush_before_disconnect(session.get());
    const bool socket_comes_back = ssh_get_fd(session.get()) == handed.fd;
    ssh_disconnect(session.get());
    io.status->update([](std::optional<SessionStatus>& status) {
        if (status && status->is<SessionStatus::Connected>()) {
            status = SessionStatus::ended();
        }
    });
    if (socket_comes_back) {
        net::close_gracefully(handed.fd, kClosingTime);
    }
    return std::nullopt;
}

}  // namespace

void report_failure(StatusCell& status, const std::string& text) {
    status.update([&](std::optional<SessionStatus>& value) {
        if (!value || !value->is<SessionStatus::Failed>()) {
            value = SessionStatus::failed(text);
        }
    });
}

void run_ssh_worker(const SshLaunch& launch, SshWorkerIo io, const SshTuning& tuning) {
    if (auto error = run_procedure(launch, io, tuning)) {
        report_failure(*io.status, *error);
    }
}

}  // namespace remote::ssh
