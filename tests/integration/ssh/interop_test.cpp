// The SSH session against the servers people meet: OpenSSH's sshd and Dropbear, each with an
// Ed25519, an ECDSA P-256 and an RSA host key. Host-key review and trust, a changed key, password
// and public-key logins, and a shell that echoes and exits.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "integration/ssh/peer_server.hpp"
#include "integration/ssh/session_waits.hpp"
#include "known_hosts/host_key_store.hpp"
#include "ssh/ssh_session.hpp"
#include "support/eventually.hpp"

namespace remote::ssh {
namespace {

using namespace testing;

struct PeerCase {
    const char* name;
    PeerKind kind;
    HostKeyType host_key;
    // The host-key algorithm the review names. RSA keys are named by the key alone, whatever
    // signature hash the two sides agree on, so that a pin holds on every connection.
    const char* algorithm;
    // A line of the server's log that shows the host-key signature agreed on; empty for a
    // server that does not log it.
    const char* negotiated;
    // Lines in the server's log that show a connection ended before any authentication, and
    // text that shows an authentication was attempted.
    const char* before_auth;
    const char* auth_attempt;
};

class SshPeerTest : public ::testing::TestWithParam<PeerCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ready());
        trust_dir = server.dir() + "/trust";
        std::filesystem::create_directory(trust_dir);
        ::chmod(trust_dir.c_str(), 0700);
        known_hosts = trust_dir / "known-hosts.json";
        host_identity = {GetParam().algorithm, fingerprint_of(server.host_key() + ".pub")};
        ASSERT_FALSE(host_identity.fingerprint.empty());
    }

    SshLaunch launch(SshAuth auth) const {
        return SshLaunch{"127.0.0.1",   PeerServer::kUser, known_hosts,  std::move(auth),
                         server.port(), kTerminalColumns,  kTerminalRows};
    }
    SshLaunch key_launch(const std::string& key) const {
        return launch(SshPublicKey{key, std::nullopt});
    }

    Shell start(SshLaunch l) {
        auto started = start_ssh_session(std::move(l));
        if (auto* error = std::get_if<std::string>(&started)) {
            ADD_FAILURE() << "start failed: " << *error;
            std::abort();
        }
        return Shell(std::move(std::get<SshSession>(started)));
    }

    void trust(const HostKeyIdentity& identity) {
        ASSERT_TRUE(trust_host_key(known_hosts, "127.0.0.1", server.port(), identity).ok());
    }

    std::string target() const { return "127.0.0.1:" + std::to_string(server.port()); }

    PeerServer server{GetParam().kind, GetParam().host_key};
    std::filesystem::path trust_dir;
    std::filesystem::path known_hosts;
    HostKeyIdentity host_identity;
};

TEST_P(SshPeerTest, UnknownKeyIsReviewedThenTrustedKeyConnectsEchoesAndExits) {
    Shell first = start(key_launch(server.ed25519_key()));
    EXPECT_EQ(settle(first),
              SessionStatus::failed("SSH host key for " + target() + " needs explicit trust: " +
                                    host_identity.algorithm + " " + host_identity.fingerprint))
        << read_file(server.log());
    ASSERT_EQ(first.review(), HostKeyReview{HostKeyReview::Unknown{host_identity}});

    if (*GetParam().negotiated != '\0') {
        EXPECT_NE(read_file(server.log()).find(GetParam().negotiated), std::string::npos)
            << read_file(server.log());
    }

    trust(std::get<HostKeyReview::Unknown>(first.review()->value).observed);
    Shell second = start(key_launch(server.ed25519_key()));
    ASSERT_EQ(settle(second), SessionStatus::connected()) << read_file(server.log());
    EXPECT_FALSE(second.review().has_value());

    EXPECT_EQ(second.send_input(as_bytes("echo hel''lo\r")), std::nullopt);
    // The command line shows hel''lo; only the output shows the joined word. The shell may
    // print its prompt after the echo of what was typed, so the word is not sought at a line
    // start.
    EXPECT_TRUE(wait_screen(second, "hello")) << screen_text(second.terminal());
    EXPECT_EQ(second.send_input(as_bytes("exit\r")), std::nullopt);
    EXPECT_TRUE(wait_status(second, [](const SessionStatus& s) { return !s.is_active(); }));
    EXPECT_EQ(second.status(), SessionStatus::ended()) << screen_text(second.terminal());
}

TEST_P(SshPeerTest, ChangedKeyIsBlockedBeforeAnyAuthentication) {
    const HostKeyIdentity pinned{"ssh-ed25519", fingerprint_of(server.stranger_key() + ".pub")};
    trust(pinned);
    Shell session = start(key_launch(server.ed25519_key()));
    EXPECT_EQ(
        settle(session),
        SessionStatus::failed("SSH host key changed for " + target() + ". Expected ssh-ed25519 " +
                              pinned.fingerprint + "; received " + host_identity.algorithm + " " +
                              host_identity.fingerprint + ". Connection blocked."));
    const HostKeyReview changed{HostKeyReview::Changed{pinned, host_identity}};
    EXPECT_EQ(session.review(), changed);
    // The server notes the closed connection a moment after we close it.
    std::string log;
    test_support::eventually(
        [&] {
            log = read_file(server.log());
            return log.find(GetParam().before_auth) != std::string::npos;
        },
        std::chrono::seconds(5), std::chrono::milliseconds(25));
    EXPECT_NE(log.find(GetParam().before_auth), std::string::npos) << log;
    EXPECT_EQ(log.find(GetParam().auth_attempt), std::string::npos) << log;
}

TEST_P(SshPeerTest, PasswordAndPublicKeysLogIn) {
    trust(host_identity);
    const struct {
        const char* name;
        SshAuth auth;
        SessionStatus expected;
    } cases[] = {
        {"password", SshPassword{PeerServer::kPassword}, SessionStatus::connected()},
        {"ed25519 key", SshPublicKey{server.ed25519_key(), std::nullopt},
         SessionStatus::connected()},
        {"rsa key", SshPublicKey{server.rsa_key(), std::nullopt}, SessionStatus::connected()},
        {"wrong password", SshPassword{"not the password"},
         SessionStatus::failed("Authentication failed")},
        {"key not authorized", SshPublicKey{server.stranger_key(), std::nullopt},
         SessionStatus::failed("Authentication failed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shell session = start(launch(c.auth));
        const SessionStatus status = settle(session);
        EXPECT_EQ(status, c.expected) << status.text() << "\n" << read_file(server.log());
        if (c.expected == SessionStatus::connected()) {
            EXPECT_EQ(session.send_input(as_bytes("echo $((6*7))x\r")), std::nullopt);
            EXPECT_TRUE(wait_screen(session, "42x")) << screen_text(session.terminal());
        }
    }
}

constexpr const char* kSshdBeforeAuth = "Connection closed by 127.0.0.1";
constexpr const char* kSshdAuthAttempt = "userauth-request";
constexpr const char* kDropbearBeforeAuth = "Exit before auth";
constexpr const char* kDropbearAuthAttempt = "auth succeeded";

INSTANTIATE_TEST_SUITE_P(
    Servers, SshPeerTest,
    ::testing::Values(
        PeerCase{"OpenSSH_ed25519", PeerKind::OpenSsh, HostKeyType::Ed25519, "ssh-ed25519",
                 "kex: host key algorithm: ssh-ed25519", kSshdBeforeAuth, kSshdAuthAttempt},
        PeerCase{"OpenSSH_ecdsa", PeerKind::OpenSsh, HostKeyType::Ecdsa256, "ecdsa-sha2-nistp256",
                 "kex: host key algorithm: ecdsa-sha2-nistp256", kSshdBeforeAuth, kSshdAuthAttempt},
        PeerCase{"OpenSSH_rsa", PeerKind::OpenSsh, HostKeyType::Rsa, "ssh-rsa",
                 "kex: host key algorithm: rsa-sha2-512", kSshdBeforeAuth, kSshdAuthAttempt},
        // Dropbear logs no algorithms.
        PeerCase{"Dropbear_ed25519", PeerKind::Dropbear, HostKeyType::Ed25519, "ssh-ed25519", "",
                 kDropbearBeforeAuth, kDropbearAuthAttempt},
        PeerCase{"Dropbear_ecdsa", PeerKind::Dropbear, HostKeyType::Ecdsa256, "ecdsa-sha2-nistp256",
                 "", kDropbearBeforeAuth, kDropbearAuthAttempt},
        PeerCase{"Dropbear_rsa", PeerKind::Dropbear, HostKeyType::Rsa, "ssh-rsa", "",
                 kDropbearBeforeAuth, kDropbearAuthAttempt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace remote::ssh
