// The SSH session against OpenSSH's sshd: host-key trust, public-key authentication, the shell.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "integration/ssh/session_waits.hpp"
#include "known_hosts/host_key_store.hpp"
#include "ssh/ssh_session.hpp"
#include "support/read_file.hpp"
#include "support/sshd_server.hpp"
#include "support/workers_gone.hpp"

namespace remote::ssh {
namespace {

using namespace testing;
using test_support::current_user;
using test_support::fingerprint_of;
using test_support::read_file;
using test_support::SshdServer;

class SshdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ready());
        trust_dir = server.dir() + "/trust";
        std::filesystem::create_directory(trust_dir);
        ::chmod(trust_dir.c_str(), 0700);
        known_hosts = trust_dir / "known-hosts.json";
        host_identity = {"ssh-ed25519", fingerprint_of(server.host_key() + ".pub")};
        ASSERT_FALSE(host_identity.fingerprint.empty());
    }

    SshLaunch launch(SshAuth auth) const {
        return SshLaunch{"127.0.0.1",   current_user(),   known_hosts,  std::move(auth),
                         server.port(), kTerminalColumns, kTerminalRows};
    }
    SshLaunch key_launch() const { return launch(SshPublicKey{server.client_key(), std::nullopt}); }

    Shell start(SshLaunch l, SshTuning tuning = {}) {
        auto started = start_ssh_session(std::move(l), std::move(tuning));
        if (auto* error = std::get_if<std::string>(&started)) {
            ADD_FAILURE() << "start failed: " << *error;
            std::abort();
        }
        return Shell(std::move(std::get<SshSession>(started)));
    }

    void trust(const HostKeyIdentity& identity, const std::string& host = "127.0.0.1") {
        ASSERT_TRUE(trust_host_key(known_hosts, host, server.port(), identity).ok());
    }

    std::string target() const { return "127.0.0.1:" + std::to_string(server.port()); }

    SshdServer server;
    std::filesystem::path trust_dir;
    std::filesystem::path known_hosts;
    HostKeyIdentity host_identity;
};

TEST_F(SshdTest, UnknownKeyIsReviewedThenTrustedKeyConnectsRunsCommandsAndEnds) {
    Shell first = start(key_launch());
    const SessionStatus refused = settle(first);
    EXPECT_EQ(refused, SessionStatus::failed("SSH host key for " + target() +
                                             " needs explicit trust: ssh-ed25519 " +
                                             host_identity.fingerprint));
    EXPECT_EQ(first.review(), HostKeyReview{HostKeyReview::Unknown{host_identity}});

    trust(std::get<HostKeyReview::Unknown>(first.review()->value).observed);
    Shell second = start(key_launch());
    ASSERT_EQ(settle(second), SessionStatus::connected()) << read_file(server.log());
    EXPECT_FALSE(second.review().has_value());

    EXPECT_EQ(second.send_input(as_bytes("echo hel''lo\r")), std::nullopt);
    // The command line shows hel''lo; only the output line shows the joined word.
    EXPECT_TRUE(wait_screen(second, "\nhello ")) << screen_text(second.terminal());

    auto acknowledged = second.send_input_acknowledged(as_bytes("exit\r"));
    ASSERT_TRUE(std::holds_alternative<sync::OneShotReceiver<InputAck>>(acknowledged));
    auto ack =
        std::get<sync::OneShotReceiver<InputAck>>(acknowledged).wait_for(std::chrono::seconds(10));
    EXPECT_EQ(ack.state, sync::OneShotState::Ready);
    EXPECT_EQ(ack.value, InputAck{});
    EXPECT_TRUE(wait_status(second, [](const SessionStatus& s) { return !s.is_active(); }));
    EXPECT_EQ(second.status(), SessionStatus::ended());
}

TEST_F(SshdTest, PseudoTerminalStartsAtTheLaunchSizeAndFollowsWindowChanges) {
    trust(host_identity);
    SshLaunch sized = key_launch();
    sized.columns = 100;
    sized.rows = 30;
    Shell session = start(std::move(sized));
    ASSERT_EQ(settle(session), SessionStatus::connected()) << read_file(server.log());
    // The command line shows the command; only the output reads "size:" and the numbers.
    ASSERT_EQ(session.send_input(as_bytes("echo size:$(stty size)\r")), std::nullopt);
    EXPECT_TRUE(wait_screen(session, "size:30 100 ")) << screen_text(session.terminal());

    // The first change is heard (the shell's own reply must not swallow it), then a second.
    ASSERT_EQ(session.request_window_change({132, 43}), std::nullopt);
    ASSERT_EQ(session.send_input(as_bytes("echo size:$(stty size)\r")), std::nullopt);
    EXPECT_TRUE(wait_screen(session, "size:43 132 ")) << screen_text(session.terminal());
    ASSERT_EQ(session.request_window_change({61, 17}), std::nullopt);
    ASSERT_EQ(session.send_input(as_bytes("echo size:$(stty size)\r")), std::nullopt);
    EXPECT_TRUE(wait_screen(session, "size:17 61 ")) << screen_text(session.terminal());
}

TEST_F(SshdTest, ChangedKeyIsBlockedBeforeAnyAuthentication) {
    const HostKeyIdentity pinned{"ssh-ed25519", fingerprint_of(server.stranger_key() + ".pub")};
    trust(pinned);
    Shell session = start(key_launch());
    EXPECT_EQ(
        settle(session),
        SessionStatus::failed("SSH host key changed for " + target() + ". Expected ssh-ed25519 " +
                              pinned.fingerprint + "; received ssh-ed25519 " +
                              host_identity.fingerprint + ". Connection blocked."));
    const HostKeyReview changed{HostKeyReview::Changed{pinned, host_identity}};
    EXPECT_EQ(session.review(), changed);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let sshd write its log
    const std::string log = read_file(server.log());
    EXPECT_EQ(log.find("userauth-request"), std::string::npos) << log;
    EXPECT_NE(log.find("Connection from 127.0.0.1"), std::string::npos) << log;
}

TEST_F(SshdTest, KeyForAnotherPortCountsAsUnknown) {
    ASSERT_TRUE(trust_host_key(known_hosts, "127.0.0.1",
                               static_cast<std::uint16_t>(server.port() + 1),
                               HostKeyIdentity{"ssh-ed25519", "SHA256:other"})
                    .ok());
    Shell session = start(key_launch());
    settle(session);
    EXPECT_EQ(session.review(), HostKeyReview{HostKeyReview::Unknown{host_identity}});
}

// A numeric address; the tests build what a name "resolves" to from these.
net::SocketAddress address(const char* ip, std::uint16_t port) {
    net::SocketAddress out;
    if (std::strchr(ip, ':') != nullptr) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        EXPECT_EQ(::inet_pton(AF_INET6, ip, &a.sin6_addr), 1) << ip;
        std::memcpy(&out.storage, &a, sizeof a);
        out.length = sizeof a;
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        EXPECT_EQ(::inet_pton(AF_INET, ip, &a.sin_addr), 1) << ip;
        std::memcpy(&out.storage, &a, sizeof a);
        out.length = sizeof a;
    }
    return out;
}

struct ResolveCase {
    const char* name;
    std::string host;
    // What the name resolves to: the listed addresses at the server's port, or this error.
    std::vector<const char*> addresses;
    std::optional<std::string> resolver_error;
    std::string failure;  // empty: Connected
};

class SshdResolveTest : public SshdTest, public ::testing::WithParamInterface<ResolveCase> {};

// The host text goes to the resolver as the profile names it, and every address it gives is
// tried in order.
TEST_P(SshdResolveTest, EveryResolvedAddressIsTriedForTheVerbatimHost) {
    const ResolveCase& c = GetParam();
    trust(host_identity, c.host);
    std::vector<std::string> asked;
    SshTuning tuning;
    tuning.resolve = [&](const std::string& host, std::uint16_t port) -> net::Resolution {
        asked.push_back(host);
        if (c.resolver_error) {
            return *c.resolver_error;
        }
        std::vector<net::SocketAddress> out;
        for (const char* ip : c.addresses) {
            out.push_back(address(ip, port));
        }
        return out;
    };
    SshLaunch l = key_launch();
    l.host = c.host;
    Shell session = start(std::move(l), std::move(tuning));
    const SessionStatus status = settle(session);
    if (c.failure.empty()) {
        EXPECT_EQ(status, SessionStatus::connected()) << status.text();
    } else {
        EXPECT_EQ(status, SessionStatus::failed(c.failure));
    }
    EXPECT_EQ(asked, std::vector<std::string>{c.host});
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, SshdResolveTest,
    ::testing::Values(
        ResolveCase{"server_on_the_second_address",
                    "box.test",
                    {"127.0.0.2", "127.0.0.1"},
                    std::nullopt,
                    ""},
        ResolveCase{"ipv6_loopback_first", "localhost", {"::1", "127.0.0.1"}, std::nullopt, ""},
        ResolveCase{"user_at_host_is_a_host_text", "someone@box", {"127.0.0.1"}, std::nullopt, ""},
        ResolveCase{"name_libssh_would_refuse", "my_box-", {"127.0.0.1"}, std::nullopt, ""},
        ResolveCase{"every_address_refuses",
                    "box.test",
                    {"127.0.0.2", "127.0.0.3"},
                    std::nullopt,
                    "connect: Connection refused"},
        ResolveCase{"no_address",
                    "box.test",
                    {},
                    std::nullopt,
                    "connect: could not resolve to any address"},
        ResolveCase{"resolver_error",
                    "box.test",
                    {},
                    "Name or service not known",
                    "connect: Name or service not known"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// libssh refused such texts before any lookup and gave no reason at all.
TEST_F(SshdTest, AHostTextTheSystemCannotResolveSaysWhy) {
    SshLaunch l = key_launch();
    l.host = "";
    Shell session = start(std::move(l));
    const SessionStatus status = settle(session);
    ASSERT_TRUE(status.is<SessionStatus::Failed>()) << status.text();
    EXPECT_EQ(status.text().rfind("connect: ", 0), 0U) << status.text();
    EXPECT_GT(status.text().size(), std::string("connect: ").size()) << status.text();
    EXPECT_FALSE(session.review().has_value());
}

TEST(SshdNoTtyTest, RefusedPseudoTerminalStillRunsTheShell) {
    SshdServer server("PermitTTY no\n");
    ASSERT_TRUE(server.ready());
    const std::filesystem::path trust_dir = server.dir() + "/trust";
    std::filesystem::create_directory(trust_dir);
    ::chmod(trust_dir.c_str(), 0700);
    const auto known_hosts = trust_dir / "known-hosts.json";
    const HostKeyIdentity identity{"ssh-ed25519", fingerprint_of(server.host_key() + ".pub")};
    ASSERT_TRUE(trust_host_key(known_hosts, "127.0.0.1", server.port(), identity).ok());
    auto started = start_ssh_session(SshLaunch{"127.0.0.1", current_user(), known_hosts,
                                               SshPublicKey{server.client_key(), std::nullopt},
                                               server.port(), kTerminalColumns, kTerminalRows});
    ASSERT_TRUE(std::holds_alternative<SshSession>(started));
    Shell session(std::move(std::get<SshSession>(started)));
    ASSERT_EQ(settle(session), SessionStatus::connected()) << read_file(server.log());
    // Without a terminal nothing echoes the command and lines end in a bare newline.
    EXPECT_EQ(session.send_input(as_bytes("echo he''llo\n")), std::nullopt);
    EXPECT_TRUE(wait_screen(session, "hello")) << screen_text(session.terminal());
    EXPECT_EQ(session.send_input(as_bytes("exit\n")), std::nullopt);
    EXPECT_TRUE(wait_status(session, [](const SessionStatus& s) { return !s.is_active(); }));
    EXPECT_EQ(session.status(), SessionStatus::ended());
}

struct AuthCase {
    const char* name;
    std::string (SshdServer::*key)() const;
    std::optional<std::string> passphrase;
    // Empty: Connected; else the failure text, where {key} stands for the key path.
    std::string failure;
};

class SshdAuthTest : public SshdTest, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(SshdAuthTest, PublicKeyAuthentication) {
    trust(host_identity);
    const AuthCase& c = GetParam();
    const std::string key_path = (server.*c.key)();
    Shell session = start(launch(SshPublicKey{key_path, c.passphrase}));
    const SessionStatus status = settle(session);
    if (c.failure.empty()) {
        EXPECT_EQ(status, SessionStatus::connected()) << status.text();
        return;
    }
    std::string expected = c.failure;
    if (const auto at = expected.find("{key}"); at != std::string::npos) {
        expected.replace(at, 5, key_path);
    }
    EXPECT_TRUE(status.is<SessionStatus::Failed>());
    EXPECT_EQ(status.text().substr(0, expected.size()), expected) << status.text();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SshdAuthTest,
    ::testing::Values(
        AuthCase{"plain", &SshdServer::client_key, std::nullopt, ""},
        AuthCase{"encrypted", &SshdServer::encrypted_key, SshdServer::kPassphrase, ""},
        AuthCase{"encrypted_wrong_passphrase", &SshdServer::encrypted_key, "wrong",
                 "load key {key}: "},
        AuthCase{"encrypted_without_passphrase", &SshdServer::encrypted_key, std::nullopt,
                 "load key {key}: "},
        AuthCase{"not_authorized", &SshdServer::stranger_key, std::nullopt,
                 "Authentication failed"},
        AuthCase{"not_a_key_file", &SshdServer::log, std::nullopt, "load key {key}: "}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace remote::ssh
