// A live SSH session against a real sshd reaches the application through its event
// descriptors: output keeps flowing whatever the view, and a flood never holds the window.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <string>

#include "app/remote_app.hpp"
#include "integration/ssh/session_waits.hpp"
#include "known_hosts/host_key_store.hpp"
#include "runtime/ui/window.hpp"
#include "support/env_override.hpp"
#include "support/eventually.hpp"
#include "support/qt_app.hpp"
#include "support/sshd_server.hpp"
#include "support/workers_gone.hpp"
#include "unit/session/session_fixture.hpp"

namespace remote {
namespace {

using test_support::EnvOverride;

// Waits on the application's descriptors, as the window does, and services it when one is
// readable, until pred holds. Waiting on the descriptors is the pause between the checks.
template <class Pred>
::testing::AssertionResult serve_until(RemoteApp& app, Pred pred,
                                       std::chrono::seconds timeout = std::chrono::seconds(20)) {
    return test_support::eventually(
        [&] {
            if (pred()) {
                return true;
            }
            std::vector<pollfd> fds;
            for (int fd : app.event_fds()) {
                fds.push_back(pollfd{fd, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 100) > 0) {
                app.service_events();
            }
            return pred();
        },
        timeout, std::chrono::milliseconds(0));
}

std::string terminal_text(RemoteApp& app) {
    return ssh::testing::screen_text(*ssh_terminal(app.slot.live));
}

void type(RemoteApp& app, const std::string& line) {
    auto* ssh = ssh_session(app.slot.live);
    ASSERT_NE(ssh, nullptr);
    ASSERT_FALSE(ssh->send_input(ssh::testing::as_bytes(line)));
}

class SessionEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::ensure_qt_app();
        ASSERT_TRUE(server_.ready());
        const std::string trust_dir = server_.dir() + "/trust";
        std::filesystem::create_directory(trust_dir);
        ::chmod(trust_dir.c_str(), 0700);
        known_hosts_ = trust_dir + "/known-hosts.json";
        trust_file_.emplace("REMOTE_SSH_KNOWN_HOSTS", known_hosts_.c_str());
        key_.emplace("REMOTE_SSH_KEY", server_.client_key().c_str());
        user_.emplace("USER", test_support::current_user().c_str());
    }

    // A connected session in the application, its host key trusted on the first attempt.
    void connect(RemoteApp& app) {
        ConnectionProfile p;
        p.id = Uuid::random_v4();
        p.name = "sshd";
        p.host = "127.0.0.1";
        p.port = server_.port();
        p.auth = AuthMethod::PublicKey;
        app.model.profiles.push_back(p);
        app.start_session(p.id);
        ASSERT_TRUE(serve_until(app, [&] { return !app.session_status()->is_active(); }));
        const auto review = ssh_session(app.slot.live)->review();
        ASSERT_TRUE(review.has_value()) << app.session_status()->text();
        const auto& observed = std::get<ssh::HostKeyReview::Unknown>(review->value).observed;
        ASSERT_TRUE(trust_host_key(known_hosts_, "127.0.0.1", server_.port(), observed).ok());
        app.start_session(p.id);
        ASSERT_TRUE(serve_until(
            app, [&] { return !app.session_status()->is<SessionStatus::Connecting>(); }));
        ASSERT_EQ(app.session_status(), SessionStatus::connected()) << app.session_status()->text();
    }

    test_support::SshdServer server_;
    std::string known_hosts_;
    EnvOverride live_{"REMOTE_LIVE_SESSIONS", "1"};
    EnvOverride no_passphrase_{"REMOTE_SSH_KEY_PASSPHRASE", nullptr};
    std::optional<EnvOverride> trust_file_, key_, user_;
};

TEST_F(SessionEventsTest, OutputKeepsFlowingIntoTheTerminalWhileTheListIsShown) {
    RemoteApp app({}, {});
    connect(app);
    app.handle(msg::ShowConnections{});
    ASSERT_TRUE(app.model.view.is<AppView::List>());
    // Far more output than the output queue holds: a worker nobody drains would stall.
    type(app, "seq 1 300000; echo all-$((1+1))-done\r");
    EXPECT_TRUE(serve_until(
        app, [&] { return terminal_text(app).find("all-2-done") != std::string::npos; },
        std::chrono::seconds(60)))
        << terminal_text(app);
    EXPECT_NE(terminal_text(app).find("300000"), std::string::npos);
    EXPECT_TRUE(app.model.view.is<AppView::List>());
}

TEST_F(SessionEventsTest, AFloodNeverHoldsTheWindowAndDisconnectEndsIt) {
    RemoteApp app({}, {});
    connect(app);
    orvo_ui::AppWindow window(app);
    window.resize(1280, 800);
    window.show();
    window.schedule();
    type(app, "yes flooding-the-terminal\r");

    // A timer that should fire every 10 ms; the largest gap between its ticks is how long the
    // UI thread was held at most.
    QEventLoop loop;
    QElapsedTimer since_tick;
    qint64 worst_gap_ms = 0;
    int ticks = 0;
    bool disconnected = false;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        worst_gap_ms = std::max(worst_gap_ms, since_tick.restart());
        ++ticks;
        if (ticks == 150 && !disconnected) {
            // About 1.5 s into the flood the user presses Disconnect.
            app.handle(msg::Disconnect{});
            window.schedule();
            disconnected = true;
        }
        if (ticks == 200) {
            loop.quit();
        }
    });
    QTimer give_up;
    give_up.setSingleShot(true);
    QObject::connect(&give_up, &QTimer::timeout, &loop, &QEventLoop::quit);
    give_up.start(30000);
    since_tick.start();
    ticker.start();
    loop.exec();

    EXPECT_EQ(ticks, 200) << "the UI thread stopped answering";
    EXPECT_TRUE(disconnected);
    EXPECT_FALSE(app.slot.live.has_value());
    EXPECT_TRUE(app.model.view.is<AppView::List>());
    // The flood is fed to the terminal in slices of a few milliseconds; the bound is loose so
    // that a loaded machine does not fail it, and the worst gap is printed for the record.
    EXPECT_LT(worst_gap_ms, 1000);
    std::printf("worst gap between 10 ms ticks during the flood: %lld ms\n",
                static_cast<long long>(worst_gap_ms));
}

}  // namespace
}  // namespace remote
