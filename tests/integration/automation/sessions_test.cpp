// Sessions driven through remote-ctl only: the application and its automation endpoint run in
// this process (so the test can read the terminal), the real remote-ctl talks to the endpoint,
// and the servers are a real sshd and a real Xvnc. The event loop turns while remote-ctl waits,
// and each turn collects session output as painting would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actions/resources.hpp"
#include "app/remote_app.hpp"
#include "doc/profile_store.hpp"
#include "integration/automation/running_app.hpp"
#include "integration/rfb/xvnc_server.hpp"
#include "integration/ssh/session_waits.hpp"
#include "known_hosts/host_key_store.hpp"
#include "runtime/automation/endpoint.hpp"
#include "runtime/ui/document_host.hpp"
#include "runtime/ui/persist/persistent_document.hpp"
#include "support/env_override.hpp"
#include "support/eventually.hpp"
#include "support/qt_app.hpp"
#include "support/sshd_server.hpp"
#include "support/temp_dir.hpp"
#include "support/workers_gone.hpp"

extern char** environ;

namespace remote {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CtlRun {
    int status = -1;  // exit status; -1 when remote-ctl did not exit normally
    std::string out;
    std::string err;
};

// The application as the launcher runs it: the document host and the automation endpoint on
// this thread's event loop.
class ServedApp {
  public:
    explicit ServedApp(std::vector<ConnectionProfile> profiles) {
        test_support::ensure_qt_app();
        app_ = std::make_unique<RemoteApp>(std::move(profiles), std::vector<DeviceEntry>{});
        register_codecs(*app_->action_registry_mut());
        auto opened = orvo_ui::persist::open({dir_.path() / "doc", dir_.path() / "actor", false});
        if (!opened.ok()) {
            ADD_FAILURE() << opened.error().message;
            return;
        }
        host_ = std::make_unique<orvo_ui::DocumentHost>(*app_, std::move(opened).value());
        auto served = orvo_automation::Endpoint::listen(socket_.string(), *app_, *host_);
        if (auto* error = std::get_if<std::string>(&served)) {
            ADD_FAILURE() << "no endpoint: " << *error;
            return;
        }
        endpoint_ = std::move(std::get<std::unique_ptr<orvo_automation::Endpoint>>(served));
    }

    RemoteApp& app() { return *app_; }

    // One turn of the loop, and what a frame of the session view collects.
    void turn() {
        QCoreApplication::processEvents();
        app_->poll_live_session();
    }

    // Runs remote-ctl with these arguments while the loop turns.
    CtlRun ctl(const std::vector<std::string>& args) {
        std::vector<std::string> text = {REMOTE_CTL_BINARY, "--socket", socket_.string()};
        text.insert(text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : text)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        const fs::path out = dir_.path() / "out";
        const fs::path err = dir_.path() / "err";
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        CtlRun run;
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start remote-ctl";
            return run;
        }
        int status = 0;
        if (!test_support::eventually(
                [&] {
                    if (::waitpid(pid, &status, WNOHANG) == pid) {
                        return true;
                    }
                    turn();
                    return false;
                },
                60s, 2ms)) {
            ADD_FAILURE() << "remote-ctl did not finish";
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return run;
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = file_text(out);
        run.err = file_text(err);
        return run;
    }

    // Turns the loop until the condition holds.
    ::testing::AssertionResult turn_until(const std::function<bool()>& done,
                                          std::chrono::seconds timeout = 20s) {
        return test_support::eventually(
            [&] {
                if (done()) {
                    return true;
                }
                turn();
                return false;
            },
            timeout, 5ms);
    }

    void turn_for(std::chrono::milliseconds time) {
        const auto until = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < until) {
            turn();
            std::this_thread::sleep_for(5ms);
        }
    }

  private:
    test_support::TempDir dir_{"ctl-sessions"};
    fs::path socket_ = dir_.path() / "run" / "remote.sock";
    std::unique_ptr<RemoteApp> app_;
    std::unique_ptr<orvo_ui::DocumentHost> host_;
    std::unique_ptr<orvo_automation::Endpoint> endpoint_;
};

// The action's line in a resource listing.
std::string action_line(const std::string& listing, const std::string& resource,
                        const std::string& action) {
    const auto at = listing.find(resource + "  [");
    if (at == std::string::npos)
        return {};
    const auto line = listing.find("  - " + action + " (", at);
    if (line == std::string::npos)
        return {};
    return listing.substr(line, listing.find('\n', line) - line);
}

TEST(SessionsThroughRemoteCtl, SshdFromAnUnknownKeyToAnAcknowledgedCommand) {
    test_support::SshdServer server;
    ASSERT_TRUE(server.ready());
    const fs::path trust = fs::path(server.dir()) / "trust";
    fs::create_directory(trust);
    fs::permissions(trust, fs::perms::owner_all);
    const fs::path known_hosts = trust / "known-hosts.json";
    test_support::EnvOverride env;
    env.set("REMOTE_LIVE_SESSIONS", "1");
    env.set("REMOTE_SSH_KNOWN_HOSTS", known_hosts.string());
    env.set("REMOTE_SSH_KEY", server.client_key());
    env.set("REMOTE_SSH_KEY_PASSPHRASE", std::nullopt);

    ConnectionProfile profile;
    profile.id = Uuid::random_v4();
    profile.name = "Lab";
    profile.host = "127.0.0.1";
    profile.port = server.port();
    profile.user = test_support::current_user();
    profile.auth = AuthMethod::PublicKey;
    ServedApp served({profile});
    const std::string connection = "remote.connection:" + profile.id.to_string();
    const std::string session = "remote.session:" + profile.id.to_string();
    const std::string fingerprint = test_support::fingerprint_of(server.host_key() + ".pub");
    ASSERT_FALSE(fingerprint.empty());

    // The first connect meets an unknown key and says which.
    const CtlRun first = served.ctl({"invoke", connection, "connect"});
    EXPECT_EQ(first.status, 1) << first.err;
    EXPECT_NE(first.err.find("needs explicit trust: ssh-ed25519 " + fingerprint), std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find("(remote.connect_failed)"), std::string::npos) << first.err;
    EXPECT_FALSE(fs::exists(known_hosts));

    // The session offers to trust exactly that key; trusting it pins it and connects again.
    const CtlRun listing = served.ctl({"resources"});
    ASSERT_EQ(listing.status, 0) << listing.err;
    EXPECT_NE(action_line(listing.out, session, "trust-host-key"), "") << listing.out;
    EXPECT_NE(action_line(listing.out, session, "send-text").find("unavailable"), std::string::npos)
        << listing.out;
    const CtlRun trusted = served.ctl({"invoke", session, "trust-host-key"});
    ASSERT_EQ(trusted.status, 0) << trusted.err;
    EXPECT_EQ(trusted.out, "ok\n");
    const auto pins = load_known_hosts(known_hosts);
    ASSERT_TRUE(pins.ok());
    const KnownHostEntry* pin = find_pin(pins.value(), "127.0.0.1", server.port());
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->identity.fingerprint, fingerprint);

    // Connected once the session offers text input.
    bool connected = false;
    for (int i = 0; i < 100 && !connected; ++i) {
        const CtlRun now = served.ctl({"resources"});
        connected =
            action_line(now.out, session, "send-text").find("  available") != std::string::npos;
        if (!connected)
            served.turn_for(50ms);
    }
    ASSERT_TRUE(connected) << served.app().session_status()->text();

    const CtlRun sent = served.ctl({"invoke", session, "send-text", "text=echo hi\n"});
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.out, "ok\n");
    // The shell's answer reaches the terminal: a line that is just "hi".
    const auto shows_answer = [&] {
        const auto* terminal = ssh_terminal(served.app().slot.live);
        if (terminal == nullptr)
            return false;
        const std::string screen = ssh::testing::screen_text(*terminal);
        std::size_t from = 0;
        for (std::size_t nl; (nl = screen.find('\n', from)) != std::string::npos; from = nl + 1) {
            std::string row = screen.substr(from, nl - from);
            row.erase(row.find_last_not_of(' ') + 1);
            if (row == "hi")
                return true;
        }
        return false;
    };
    EXPECT_TRUE(served.turn_until(shows_answer))
        << ssh::testing::screen_text(*ssh_terminal(served.app().slot.live));

    const CtlRun left = served.ctl({"invoke", session, "disconnect"});
    EXPECT_EQ(left.status, 0) << left.err;
    EXPECT_TRUE(served.app().model.view.is<AppView::List>());
    EXPECT_FALSE(served.app().slot.live);
}

// The real program this time: what it does for remote-ctl is seen in what the remote shell did.
TEST(SessionsThroughRemoteCtl, TheApplicationItselfTrustsConnectsAndRunsACommand) {
    test_support::SshdServer server;
    ASSERT_TRUE(server.ready());
    const fs::path root = server.dir();
    const fs::path trust = root / "trust";
    fs::create_directory(trust);
    fs::permissions(trust, fs::perms::owner_all);
    test_support::EnvOverride env;
    env.set("REMOTE_LIVE_SESSIONS", "1");
    env.set("REMOTE_SSH_KNOWN_HOSTS", (trust / "known-hosts.json").string());
    env.set("REMOTE_SSH_KEY", server.client_key());
    env.set("REMOTE_SSH_KEY_PASSPHRASE", std::nullopt);

    ConnectionProfile profile;
    profile.id = Uuid::random_v4();
    profile.name = "Lab";
    profile.host = "127.0.0.1";
    profile.port = server.port();
    profile.user = test_support::current_user();
    profile.auth = AuthMethod::PublicKey;
    const testing::Folders folders{root / "data", root / "state", root / "run"};
    {
        auto opened = orvo_ui::persist::open(
            {folders.data / "orvo" / "remote" / "document", root / "seed-actor", false});
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        write_profile(opened.value()->document(), profile);
        ASSERT_TRUE(opened.value()->commit().ok());
    }
    testing::RunningApp app(folders, false);
    ASSERT_TRUE(app.ready());
    const std::string connection = "remote.connection:" + profile.id.to_string();
    const std::string session = "remote.session:" + profile.id.to_string();

    const auto [first_ok, first] = app.ctl({"invoke", connection, "connect"});
    EXPECT_FALSE(first_ok);
    EXPECT_NE(first.find("needs explicit trust"), std::string::npos) << first;
    EXPECT_NE(first.find("(remote.connect_failed)"), std::string::npos) << first;
    const auto [trusted, trust_out] = app.ctl({"invoke", session, "trust-host-key"});
    ASSERT_TRUE(trusted) << trust_out;

    ASSERT_TRUE(test_support::eventually(
        [&] {
            return action_line(app.ctl({"resources"}).second, session, "send-text")
                       .find("  available") != std::string::npos;
        },
        20s, 50ms));
    const fs::path written = root / "written";
    const auto [sent, sent_out] =
        app.ctl({"invoke", session, "send-text", "text=echo hi > " + written.string() + "\n"});
    EXPECT_TRUE(sent) << sent_out;
    test_support::eventually([&] { return file_text(written) == "hi\n"; }, 10s, 20ms);
    EXPECT_EQ(file_text(written), "hi\n");
    EXPECT_TRUE(app.ctl({"invoke", session, "disconnect"}).first);
    EXPECT_TRUE(app.alive());
}

TEST(SessionsThroughRemoteCtl, XvncConnectsAndDisconnects) {
    rfb::testing::XvncServer server("None", "", 320, 240);
    ASSERT_TRUE(server.ready());
    test_support::EnvOverride env;
    env.set("REMOTE_LIVE_SESSIONS", "1");
    env.set("REMOTE_VNC_PASSWORD", std::nullopt);

    ConnectionProfile profile;
    profile.id = Uuid::random_v4();
    profile.name = "Desk";
    profile.kind = ConnectionKind::Vnc;
    profile.host = "127.0.0.1";
    profile.port = server.port();
    ServedApp served({profile});
    const std::string connection = "remote.connection:" + profile.id.to_string();
    const std::string session = "remote.session:" + profile.id.to_string();

    const CtlRun connected = served.ctl({"invoke", connection, "connect"});
    ASSERT_EQ(connected.status, 0) << connected.err;
    EXPECT_EQ(connected.out, "ok\n");
    EXPECT_EQ(served.app().session_status(), SessionStatus::connected());
    EXPECT_TRUE(served.turn_until([&] { return served.app().slot.remote_frame.has_value(); }));

    // Text input is for SSH terminals only.
    const CtlRun text = served.ctl({"invoke", session, "send-text", "text=ls\n"});
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.err.find("(terminal_not_connected)"), std::string::npos) << text.err;

    const CtlRun left = served.ctl({"invoke", session, "disconnect"});
    EXPECT_EQ(left.status, 0) << left.err;
    EXPECT_FALSE(served.app().slot.live);
    // A second disconnect finds no session.
    const CtlRun again = served.ctl({"invoke", session, "disconnect"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("no resource " + session), std::string::npos) << again.err;
}

}  // namespace
}  // namespace remote
