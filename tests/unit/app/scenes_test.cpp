// Review scenes: the state each named scene leaves, in sample mode and in the ordinary build,
// and that nothing a scene does reaches the shared document.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "actions/resources.hpp"
#include "app/remote_app.hpp"
#include "doc/profile_store.hpp"
#include "support/env_override.hpp"
#include "support/qt_app.hpp"
#include "support/workers_gone.hpp"

namespace remote {
namespace {

enum class View { List, NewForm, Session };
enum class Dialog { None, Connect, Delete, Trust };

struct Expected {
    View view = View::List;
    const char* profile = nullptr;  // the session's or the confirmation's profile
    std::optional<SessionStatus> status;
    Dialog dialog = Dialog::None;
};

class SceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::ensure_qt_app();
        // Live sessions stay off: the session scenes then make no connection attempt.
        env.set("REMOTE_LIVE_SESSIONS", std::nullopt);
    }
    static std::string name_of(const RemoteApp& app, const Uuid& id) {
        const ConnectionProfile* p = app.find_profile(id);
        return p ? p->name : "(gone)";
    }
    static void check(const RemoteApp& app, const Expected& e) {
        switch (e.view) {
            case View::List:
                EXPECT_TRUE(app.model.view.is<AppView::List>());
                break;
            case View::NewForm: {
                const auto* form = std::get_if<AppView::Form>(&app.model.view.value);
                ASSERT_NE(form, nullptr);
                EXPECT_FALSE(form->mode.edit);
                EXPECT_EQ(app.model.focused_field, FieldId::Name);
                break;
            }
            case View::Session: {
                const auto* session = std::get_if<AppView::Session>(&app.model.view.value);
                ASSERT_NE(session, nullptr);
                EXPECT_EQ(name_of(app, session->id), e.profile);
                EXPECT_EQ(app.slot.target, session->id);
                break;
            }
        }
        EXPECT_EQ(app.session_status(), e.status);
        if (e.dialog == Dialog::None) {
            EXPECT_FALSE(app.model.confirmation);
            return;
        }
        ASSERT_TRUE(app.model.confirmation);
        EXPECT_EQ(name_of(app, confirmation_target(*app.model.confirmation)), e.profile);
        const auto& value = app.model.confirmation->value;
        switch (e.dialog) {
            case Dialog::Connect:
                EXPECT_TRUE(std::holds_alternative<PendingConfirmation::Connect>(value));
                break;
            case Dialog::Delete:
                EXPECT_TRUE(std::holds_alternative<PendingConfirmation::Delete>(value));
                break;
            case Dialog::Trust: {
                const auto* trust = std::get_if<PendingConfirmation::TrustSshHostKey>(&value);
                ASSERT_NE(trust, nullptr);
                EXPECT_EQ(
                    trust->key,
                    (HostKeyIdentity{"ssh-ed25519", "SHA256:DemoFingerprintForVisualReviewOnly"}));
                EXPECT_EQ(trust->snapshot, profile_snapshot(*app.find_profile(trust->id)));
                break;
            }
            case Dialog::None:
                break;
        }
    }
    test_support::EnvOverride env;
};

TEST_F(SceneTest, EachSceneInSampleMode) {
    env.set("ORVO_REMOTE_SAMPLE", "1");
    const auto no_live_ssh = SessionStatus::unavailable(
        "SSH is installed, but this build has not been granted live network access.");
    struct Case {
        const char* scene;
        Expected expected;
        std::optional<bool> scene_nav = std::nullopt;
    };
    const Case cases[] = {
        {"", {}},
        {"no-such-scene", {}},
        {"Form", {}},  // names are compared exactly
        {"narrow", {}, false},
        {"narrow-open", {}, true},
        {"form", {View::NewForm, nullptr, std::nullopt, Dialog::None}},
        {"session-ssh", {View::Session, "Build Box", no_live_ssh, Dialog::None}},
        {"session-vnc",
         {View::Session, "Office NAS",
          SessionStatus::unavailable(std::string(
              availability_text(TransportAvailability::CapabilityRequired, ConnectionKind::Vnc))),
          Dialog::None}},
        {"session-rdp",
         {View::Session, "Win Workstation",
          SessionStatus::unavailable(
              "RDP profiles are preserved, but this Orvo build has no RDP client backend."),
          Dialog::None}},
        {"session-orvo", {View::Session, "Studio Node", SessionStatus::connecting(), Dialog::None}},
        {"session-connecting",
         {View::Session, "Build Box", SessionStatus::connecting(), Dialog::None}},
        {"session-failed",
         {View::Session, "Office NAS", SessionStatus::failed("Connection refused"), Dialog::None}},
        {"confirm-connect", {View::List, "Studio Node", std::nullopt, Dialog::Connect}},
        {"confirm-delete", {View::List, "Build Box", std::nullopt, Dialog::Delete}},
        {"confirm-ssh-trust", {View::List, "Build Box", std::nullopt, Dialog::Trust}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        const auto app = build_app(c.scene);
        check(*app, c.expected);
        EXPECT_EQ(app->chrome.nav.scene_nav, c.scene_nav);
        ASSERT_TRUE(app->model.selected);
        EXPECT_EQ(name_of(*app, *app->model.selected), "Build Box");
        EXPECT_EQ(app->model.profiles.size(), 8u);
        EXPECT_FALSE(app->model.notice);
    }
    // The Orvo form is the new form with the device kind chosen.
    const auto orvo = build_app("form-orvo");
    check(*orvo, {View::NewForm, nullptr, std::nullopt, Dialog::None});
    EXPECT_EQ(orvo->model.form.kind, ConnectionKind::Orvo);
    EXPECT_EQ(orvo->model.form.auth, AuthMethod::DeviceIdentity);
}

TEST_F(SceneTest, OutsideSampleModeOnlyTheNarrowScenesApply) {
    env.set("ORVO_REMOTE_SAMPLE", std::nullopt);
    for (const char* scene : {"form", "form-orvo", "session-ssh", "session-vnc", "session-rdp",
                              "session-orvo", "session-connecting", "session-failed",
                              "confirm-connect", "confirm-delete", "confirm-ssh-trust"}) {
        SCOPED_TRACE(scene);
        const auto app = build_app(scene);
        check(*app, {});
        EXPECT_TRUE(app->model.profiles.empty());
        EXPECT_FALSE(app->model.selected);
        EXPECT_FALSE(app->chrome.nav.scene_nav);
    }
    EXPECT_EQ(build_app("narrow")->chrome.nav.scene_nav, false);
    EXPECT_EQ(build_app("narrow-open")->chrome.nav.scene_nav, true);
}

// The shared document sees only the seeding of the sample set, whatever the scene did.
TEST_F(SceneTest, ScenesLeaveTheSharedDocumentAlone) {
    env.set("ORVO_REMOTE_SAMPLE", "1");
    for (const char* scene : {"form", "form-orvo", "session-rdp", "session-failed",
                              "confirm-delete", "confirm-ssh-trust", "confirm-connect"}) {
        SCOPED_TRACE(scene);
        auto app = build_app(scene);
        register_codecs(*app->action_registry_mut());
        const auto by_id = [](std::vector<ConnectionProfile> list) {
            std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
                return a.id.to_string() < b.id.to_string();
            });
            return list;
        };
        const auto before = by_id(app->model.profiles);
        ProfileDocument doc;
        app->document_changed(doc);
        EXPECT_TRUE(by_id(read_profiles(doc)) == before);
    }
}

TEST_F(SceneTest, AfterTheScene) {
    env.set("ORVO_REMOTE_SAMPLE", "1");
    // The demo key is only to look at: confirming it finds no live review.
    auto trust = build_app("confirm-ssh-trust");
    trust->handle(msg::Confirm{});
    EXPECT_EQ(trust->model.notice, notice_text::kTrustStale);

    // A placeholder session ends like any other.
    auto failed = build_app("session-failed");
    failed->handle(msg::Disconnect{});
    EXPECT_TRUE(failed->model.view.is<AppView::List>());
    EXPECT_FALSE(failed->slot.live);

    // A document that already holds profiles replaces the sample list; the scene's session
    // shows a profile that no longer exists.
    auto session = build_app("session-connecting");
    ProfileDocument doc;
    ConnectionProfile own;
    own.id = Uuid::random_v4();
    own.name = "Own";
    own.host = "own.example";
    write_profile(doc, own);
    session->document_changed(doc);
    ASSERT_EQ(session->model.profiles.size(), 1u);
    const auto* view = std::get_if<AppView::Session>(&session->model.view.value);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(session->find_profile(view->id), nullptr);
}

}  // namespace
}  // namespace remote
