#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "actions/resources.hpp"
#include "app/remote_app.hpp"
#include "doc/profile_store.hpp"
#include "integration/ssh/scripted_server.hpp"
#include "known_hosts/host_key_store.hpp"
#include "support/env_override.hpp"
#include "support/eventually.hpp"
#include "support/qt_app.hpp"
#include "support/temp_dir.hpp"
#include "support/workers_gone.hpp"
#include "vt/terminal_screen.hpp"

namespace remote {
namespace {

ConnectionProfile make_profile(std::string name) {
    ConnectionProfile p;
    p.id = Uuid::random_v4();
    p.name = std::move(name);
    p.host = "h-" + p.name;
    return p;
}

// Runs one callback the way the launcher does: with the document as context.
template <class Fn>
void with_document(RemoteApp& app, ProfileDocument& doc, Fn&& fn) {
    app.set_document_context(&doc);
    fn();
    app.set_document_context(nullptr);
}

class DocumentSyncTest : public ::testing::Test {
  protected:
    void SetUp() override { test_support::ensure_qt_app(); }
    static std::unique_ptr<RemoteApp> make_app(std::vector<ConnectionProfile> profiles) {
        auto app = std::make_unique<RemoteApp>(std::move(profiles), std::vector<DeviceEntry>{});
        register_codecs(*app->action_registry_mut());
        return app;
    }
};

TEST_F(DocumentSyncTest, FirstSynchronisationSeedsOrMirrors) {
    struct Case {
        const char* label;
        std::vector<ConnectionProfile> held;
        std::vector<ConnectionProfile> stored;
        std::size_t expected;
    };
    const auto a = make_profile("a");
    const auto b = make_profile("b");
    const Case cases[] = {
        {"ordinary build, empty document", {}, {}, 0},
        {"sample set seeds an empty document", sample_profiles(), {}, 8},
        {"a document with profiles replaces the sample set", sample_profiles(), {a, b}, 2},
    };
    for (const auto& c : cases) {
        ProfileDocument doc;
        for (const auto& p : c.stored)
            write_profile(doc, p);
        (void)doc.commit();
        auto app = make_app(c.held);
        EXPECT_TRUE(app->document_pending()) << c.label;
        app->document_changed(doc);
        EXPECT_FALSE(app->document_pending()) << c.label;
        EXPECT_EQ(app->model.profiles.size(), c.expected) << c.label;
        EXPECT_EQ(read_profiles(doc).size(), c.expected) << c.label;
        // After the first synchronisation the list holds exactly what the document holds.
        auto mirrored = app->model.profiles;
        std::sort(mirrored.begin(), mirrored.end(),
                  [](const auto& x, const auto& y) { return x.id < y.id; });
        auto stored = read_profiles(doc);
        std::sort(stored.begin(), stored.end(),
                  [](const auto& x, const auto& y) { return x.id < y.id; });
        EXPECT_EQ(mirrored, stored) << c.label;
        if (c.expected > 0) {
            ASSERT_TRUE(app->model.selected) << c.label;
            EXPECT_NE(app->find_profile(*app->model.selected), nullptr) << c.label;
        }
    }
}

TEST_F(DocumentSyncTest, RemovingTheSelectedProfileSelectsTheFirstMatch) {
    const auto alpha = make_profile("alpha");
    const auto beta = make_profile("beta");
    const auto gamma = make_profile("gamma");
    ProfileDocument doc;
    for (const auto& p : {alpha, beta, gamma})
        write_profile(doc, p);
    auto app = make_app({});
    app->document_changed(doc);
    app->handle(msg::Select{beta.id});
    app->model.search_text = "a";  // alpha, beta, gamma all match "a"; beta stays selected
    delete_profile(doc, beta.id);
    app->document_changed(doc);
    EXPECT_EQ(app->model.selected, alpha.id);
    app->model.search_text = "zzz";
    delete_profile(doc, alpha.id);
    app->document_changed(doc);
    EXPECT_FALSE(app->model.selected);
}

TEST_F(DocumentSyncTest, DeletingTheLiveProfileElsewhereEndsTheSession) {
    const test_support::EnvOverride no_live("REMOTE_LIVE_SESSIONS", nullptr);
    const auto p = make_profile("p");
    ProfileDocument doc;
    write_profile(doc, p);
    auto app = make_app({});
    app->document_changed(doc);
    app->handle(msg::Connect{p.id});
    ASSERT_TRUE(app->model.view.is<AppView::Session>());
    const auto generation = app->slot.generation;
    // Another replica deletes it.
    ProfileDocument other;
    other.apply_changes(doc.changes_since({}));
    (void)doc.commit();
    other.apply_changes(doc.changes_since({}));
    delete_profile(other, p.id);
    (void)other.commit();
    doc.apply_changes(other.changes_since(doc.heads()));
    app->document_changed(doc);
    EXPECT_TRUE(app->model.view.is<AppView::List>());
    EXPECT_FALSE(app->slot.live);
    EXPECT_EQ(app->slot.generation, generation + 1);
}

TEST_F(DocumentSyncTest, ShellChangesTravelAsActions) {
    const auto p = make_profile("Box");
    ProfileDocument doc;
    write_profile(doc, p);
    auto app = make_app({});
    app->document_changed(doc);

    with_document(*app, doc, [&] { app->handle(msg::ToggleFavorite{p.id}); });
    EXPECT_TRUE(read_profiles(doc)[0].favorite);
    EXPECT_TRUE(app->model.profiles[0].favorite);
    const auto report = app->take_action_report();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->kind, "remote.action");
    EXPECT_FALSE(report->error);
    EXPECT_FALSE(app->take_action_report());

    with_document(*app, doc, [&] {
        app->handle(msg::NewConnectionForm{});
        app->model.form.name = "New";
        app->model.form.host = "new.example";
        app->handle(msg::SaveForm{});
    });
    EXPECT_EQ(read_profiles(doc).size(), 2u);
    EXPECT_TRUE(app->model.view.is<AppView::List>());

    with_document(*app, doc, [&] {
        app->handle(msg::RequestDelete{p.id});
        app->handle(msg::Confirm{});
    });
    const auto left = read_profiles(doc);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "New");
    EXPECT_EQ(app->model.profiles.size(), 1u);
    EXPECT_EQ(app->model.selected, left[0].id);

    // Without a document the local change stays and nothing crashes.
    app->handle(msg::ToggleFavorite{left[0].id});
    EXPECT_TRUE(app->model.profiles[0].favorite);
    EXPECT_FALSE(read_profiles(doc)[0].favorite);
}

TEST_F(DocumentSyncTest, ConfirmRechecksTheProfile) {
    const test_support::EnvOverride live("REMOTE_LIVE_SESSIONS", "1");
    auto p = make_profile("Box");
    ProfileDocument doc;
    write_profile(doc, p);
    auto app = make_app({});
    app->document_changed(doc);

    // A rename elsewhere does not invalidate a delete confirmation.
    app->handle(msg::RequestDelete{p.id});
    rename_profile(doc, p.id, "Renamed");
    app->document_changed(doc);
    with_document(*app, doc, [&] { app->handle(msg::Confirm{}); });
    EXPECT_TRUE(read_profiles(doc).empty());

    // A port change elsewhere refuses a connect confirmation.
    write_profile(doc, p);
    app->document_changed(doc);
    app->handle(msg::RequestConnect{p.id});
    ASSERT_TRUE(app->model.confirmation);
    p.port = 2200;
    write_profile(doc, p);
    app->document_changed(doc);
    app->handle(msg::Confirm{});
    EXPECT_FALSE(app->model.confirmation);
    EXPECT_FALSE(app->slot.live);
    EXPECT_EQ(app->model.notice,
              "This connection changed while confirmation was open. Review the current profile, "
              "then try again.");

    // A profile gone before confirmation.
    app->handle(msg::RequestDelete{p.id});
    delete_profile(doc, p.id);
    app->document_changed(doc);
    app->handle(msg::Confirm{});
    EXPECT_EQ(app->model.notice, "The saved connection was removed before confirmation.");
}

// A real SSH session refused by its host-key check leaves a review; the session resource turns
// it into the one action that can resolve it.
TEST_F(DocumentSyncTest, SessionResourceOffersWhatTheLiveReviewAllows) {
    struct Case {
        const char* name;
        bool pin_another_key;
        bool store_open_to_others;
        std::vector<std::string> actions;
    };
    const Case cases[] = {
        {"unknown key", false, false, {"disconnect", "send-text", "trust-host-key"}},
        {"changed key", true, false, {"disconnect", "send-text", "forget-host-key"}},
        {"store unavailable", false, true, {"disconnect", "send-text"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir dir;
        const auto known_hosts = dir.path() / "known-hosts.json";
        ssh::testing::ScriptedSshServer server([](::ssh_session, ssh_channel) {});
        if (c.pin_another_key) {
            ASSERT_TRUE(trust_host_key(known_hosts, "127.0.0.1", server.port(),
                                       HostKeyIdentity{"ssh-ed25519", "SHA256:another"})
                            .ok());
        }
        if (c.store_open_to_others) {
            std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
        }
        auto started = ssh::start_ssh_session(ssh::SshLaunch{
            "127.0.0.1", "tester", known_hosts, ssh::SshPassword{ssh::testing::kScriptedPassword},
            server.port(), ssh::kTerminalColumns, ssh::kTerminalRows});
        ASSERT_TRUE(std::holds_alternative<ssh::SshSession>(started));
        ssh::SshSession session = std::move(std::get<ssh::SshSession>(started));
        test_support::eventually([&] { return !session.status().is<SessionStatus::Connecting>(); },
                                 std::chrono::seconds(20));
        ASSERT_TRUE(session.status().is<SessionStatus::Failed>());
        ASSERT_TRUE(session.review().has_value());

        ConnectionProfile p = make_profile("box");
        p.host = "127.0.0.1";
        p.port = server.port();
        ProfileDocument doc;
        write_profile(doc, p);
        auto app = make_app({});
        app->document_changed(doc);
        app->slot.live = LiveSession{LiveSession::Ssh{
            std::move(session),
            vt::make_terminal(vt::TerminalKind::Basic, ssh::kTerminalColumns, ssh::kTerminalRows),
            vt::TerminalKind::Basic,
            std::nullopt,
            {},
            {}}};
        app->slot.target = p.id;

        const auto roots = app->resources(doc);
        ASSERT_EQ(roots.size(), 1u);
        ASSERT_FALSE(roots[0].children.empty());
        const auto& resource = roots[0].children.back();
        EXPECT_EQ(resource.id, "remote.session:" + p.id.to_string());
        std::vector<std::string> ids;
        for (const auto& action : resource.actions) {
            ids.push_back(action.id);
        }
        EXPECT_EQ(ids, c.actions);
        if (ids.back() == "trust-host-key") {
            const auto& trust = resource.actions.back();
            EXPECT_NE(trust.description.find(server.identity().fingerprint), std::string::npos)
                << trust.description;
            const auto payload = std::get<orvo_actions::EncodedAction>(trust.payload).json;
            EXPECT_NE(payload.find(server.identity().fingerprint), std::string::npos) << payload;
        }
    }
}

// While a change cannot be written the banner says so and why; once it is saved the warning
// goes, but a notice about something else stays.
TEST_F(DocumentSyncTest, UnsavedChangesShowInTheNoticeUntilSaved) {
    struct Case {
        const char* label;
        std::optional<std::string> before;
        std::optional<std::string> problem;
        std::optional<std::string> expected;
    };
    const std::string unsaved = "Your change is not saved yet: No space left on device.";
    const Case cases[] = {
        {"a failing write is shown", std::nullopt, "No space left on device", unsaved},
        {"it replaces another notice", "Action cancelled. No connection or profile was changed.",
         "No space left on device", unsaved},
        {"saved at last clears it", unsaved, std::nullopt, std::nullopt},
        {"saving leaves other notices", "That saved connection no longer exists.", std::nullopt,
         "That saved connection no longer exists."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto app = make_app({});
        app->model.notice = c.before;
        app->clear_redraw();
        app->document_save_status(c.problem);
        EXPECT_EQ(app->model.notice, c.expected);
        EXPECT_EQ(app->needs_redraw(), c.before != c.expected);
    }
}

}  // namespace
}  // namespace remote
