// Confirmations: how each one opens, what Confirm checks again before it acts, the trust and
// forget flows against a real SSH session's host-key review and a real trust file, and how the
// open dialog takes the keyboard and the pointer.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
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
#include "unit/app/app_frames.hpp"
#include "unit/app/fingerprint_lines.hpp"
#include "unit/app/key_events.hpp"

namespace remote {
namespace {

using orvo_ui::KeyEvent;
using orvo_ui::NamedKey;
using orvo_ui::Point;
using orvo_ui::Rect;
using testing::character;
using testing::named;
namespace text = notice_text;

ConnectionProfile profile(std::string name, ConnectionKind kind = ConnectionKind::Ssh) {
    ConnectionProfile p;
    p.id = Uuid::random_v4();
    p.name = std::move(name);
    p.kind = kind;
    p.host = "example.org";
    p.port = default_port(kind);
    p.user = "tester";
    p.auth = kind == ConnectionKind::Orvo ? AuthMethod::DeviceIdentity : AuthMethod::Password;
    return p;
}

Point centre(Rect r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// What the live session's host-key check found.
enum class Review { None, Unknown, Changed };

// A real app, painted offscreen, whose live sessions connect to a scripted SSH server and
// check its key against a private trust file.
class ConfirmApp : public ::testing::Test {
  public:
    void SetUp() override {
        test_support::ensure_qt_app();
        env.set("REMOTE_LIVE_SESSIONS", "1");
        env.set("REMOTE_SSH_PASSWORD", ssh::testing::kScriptedPassword);
        env.set("REMOTE_SSH_KNOWN_HOSTS", trust_file().string());
        text.emplace();
    }

    std::filesystem::path trust_file() const { return dir.path() / "known-hosts.json"; }

    // A new app over a new shared document that holds `profiles`.
    void make(std::vector<ConnectionProfile> profiles, double width = 1280, double height = 800) {
        doc = ProfileDocument{};
        for (const auto& p : profiles)
            write_profile(doc, p);
        app = std::make_unique<RemoteApp>(std::move(profiles), std::vector<DeviceEntry>{});
        register_codecs(*app->action_registry_mut());
        app->document_changed(doc);
        resize(width, height);
    }
    void resize(double width, double height) {
        app->layout(Rect::from_xywh(0, 0, width, height), Point{0, 0});
        image = QImage(static_cast<int>(width), static_cast<int>(height),
                       QImage::Format_ARGB32_Premultiplied);
    }
    void paint() {
        QPainter painter(&image);
        orvo_ui::Canvas canvas(painter);
        orvo_ui::Frame frame{canvas, *text, Clock::now()};
        app->paint(frame);
    }
    void send(const orvo_ui::InputEvent& event) { app->input_event(event); }
    void press(const KeyEvent& key) {
        KeyEvent down = key;
        down.pressed = true;
        send(down);
        KeyEvent up = key;
        up.pressed = false;
        send(up);
    }
    void click(Point at) {
        send(orvo_ui::PointerMoved{at});
        send(orvo_ui::PointerButtonEvent{at, orvo_ui::PointerButton::Left, true, {}});
        send(orvo_ui::PointerButtonEvent{at, orvo_ui::PointerButton::Left, false, {}});
    }
    template <class Message>
    std::optional<Rect> region_of() const {
        for (const auto& r : app->chrome.hit_regions) {
            if (std::holds_alternative<Message>(r.message))
                return r.rect;
        }
        return std::nullopt;
    }

    // An SSH profile of the scripted server, with the app's live session refused by the
    // host-key check the way `review` asks (a second server's key is pinned for Changed).
    ConnectionProfile reviewed_session(Review review) {
        app.reset();  // an earlier session's worker goes before its server
        server.reset();
        server.emplace([](::ssh_session, ssh_channel) {});
        ConnectionProfile p = profile("Lab box");
        p.host = "127.0.0.1";
        p.port = server->port();
        if (review == Review::Changed) {
            EXPECT_TRUE(trust_host_key(trust_file(), p.host, p.port, other_key).ok());
        }
        make({p});
        if (review == Review::None)
            return p;
        EXPECT_TRUE(testing::connect_and_settle(*app, p.id));
        EXPECT_TRUE(app->session_status()->is<SessionStatus::Failed>());
        return p;
    }

    // The trust file's pins for a target, whatever its folder's permissions are now.
    std::vector<HostKeyIdentity> pins(const ConnectionProfile& p) const {
        std::vector<HostKeyIdentity> out;
        const auto mode = std::filesystem::status(dir.path()).permissions();
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
        const auto hosts = load_known_hosts(trust_file());
        std::filesystem::permissions(dir.path(), mode);
        if (!hosts.ok())
            return out;
        for (const auto& e : hosts.value().entries) {
            if (e.host == p.host && e.port == p.port)
                out.push_back(e.identity);
        }
        return out;
    }

    test_support::EnvOverride env;
    test_support::TempDir dir;
    // Serves one connection: a new one for each reviewed session.
    std::optional<ssh::testing::ScriptedSshServer> server;
    const HostKeyIdentity other_key{"ssh-ed25519",
                                    "SHA256:AnotherKeyPinnedBeforeThisServerWasSeen0"};
    ProfileDocument doc;
    std::optional<orvo_ui::text_render::TextRenderer> text;
    std::unique_ptr<RemoteApp> app;
    QImage image;
};

TEST_F(ConfirmApp, OpeningEachConfirmation) {
    struct Case {
        const char* name;
        Review review;
        bool live = true;  // REMOTE_LIVE_SESSIONS set
        bool gone = false;
        std::function<ShellMessage(Uuid)> request;
        // The variant index that opens, or none.
        std::optional<std::size_t> opens;
        std::optional<std::string> notice;
    };
    const auto connect = [](Uuid id) -> ShellMessage { return msg::RequestConnect{id}; };
    const auto erase = [](Uuid id) -> ShellMessage { return msg::RequestDelete{id}; };
    const auto trust = [](Uuid id) -> ShellMessage { return msg::RequestTrustSshHostKey{id}; };
    const auto forget = [](Uuid id) -> ShellMessage { return msg::RequestForgetSshHostKey{id}; };
    const std::string earlier = "an earlier notice";
    const Case cases[] = {
        {"connect", Review::None, true, false, connect, 0, std::nullopt},
        {"connect, profile missing", Review::None, true, true, connect, std::nullopt,
         text::kProfileGone},
        {"connect, transport unavailable", Review::None, false, false, connect, std::nullopt,
         earlier},
        {"delete", Review::None, true, false, erase, 1, std::nullopt},
        {"delete, profile missing", Review::None, true, true, erase, std::nullopt,
         text::kProfileGone},
        {"trust an unknown key", Review::Unknown, true, false, trust, 2, earlier},
        {"trust, profile missing", Review::Unknown, true, true, trust, std::nullopt, earlier},
        {"trust, no session", Review::None, true, false, trust, std::nullopt, text::kNoKeyToTrust},
        {"trust a changed key", Review::Changed, true, false, trust, std::nullopt,
         text::kNoKeyToTrust},
        {"forget a changed key", Review::Changed, true, false, forget, 3, earlier},
        {"forget, profile missing", Review::Changed, true, true, forget, std::nullopt, earlier},
        {"forget an unknown key", Review::Unknown, true, false, forget, std::nullopt,
         text::kNoKeyToForget},
        {"forget, no session", Review::None, true, false, forget, std::nullopt,
         text::kNoKeyToForget},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(trust_file());
        const ConnectionProfile p = reviewed_session(c.review);
        env.set("REMOTE_LIVE_SESSIONS", c.live ? std::optional<std::string>("1") : std::nullopt);
        app->handle(msg::FocusField{FieldId::Search});
        app->model.notice = earlier;
        const auto generation = app->slot.generation;
        app->handle(c.request(c.gone ? Uuid::random_v4() : p.id));
        EXPECT_EQ(app->model.notice, c.notice);
        ASSERT_EQ(app->model.confirmation.has_value(), c.opens.has_value());
        if (c.opens) {
            EXPECT_EQ(app->model.confirmation->value.index(), *c.opens);
            EXPECT_EQ(confirmation_target(*app->model.confirmation), p.id);
            std::visit([&](const auto& v) { EXPECT_EQ(v.snapshot, profile_snapshot(p)); },
                       app->model.confirmation->value);
            // Every dialog takes the keyboard: no field behind it keeps it.
            EXPECT_FALSE(app->model.focused_field.has_value());
        }
        if (const auto* t = app->model.confirmation
                                ? std::get_if<PendingConfirmation::TrustSshHostKey>(
                                      &app->model.confirmation->value)
                                : nullptr) {
            EXPECT_EQ(t->key, server->identity());
        }
        if (std::string(c.name) == "connect, transport unavailable") {
            // No dialog: the session view opens at once and says why.
            EXPECT_EQ(app->model.view, (AppView{AppView::Session{p.id}}));
            EXPECT_TRUE(app->session_status()->is<SessionStatus::Unavailable>());
            EXPECT_EQ(app->slot.generation, generation + 1);
        } else {
            EXPECT_EQ(app->slot.generation, generation);
        }
        env.set("REMOTE_LIVE_SESSIONS", "1");
    }
}

TEST_F(ConfirmApp, ALaterRequestReplacesTheOpenOne) {
    const ConnectionProfile a = profile("A");
    const ConnectionProfile b = profile("B", ConnectionKind::Vnc);
    make({a, b});
    app->handle(msg::RequestConnect{a.id});
    app->handle(msg::RequestDelete{b.id});
    ASSERT_TRUE(app->model.confirmation);
    EXPECT_EQ(app->model.confirmation->value,
              (PendingConfirmation{PendingConfirmation::Delete{profile_snapshot(b), b.id}}).value);
}

// Confirm takes the confirmation whatever happens, then checks again what it was about.
TEST_F(ConfirmApp, ConnectAndDeleteAreCheckedAgainOnConfirm) {
    struct Case {
        const char* name;
        bool deleting;
        std::function<void(ConnectionProfile&)> elsewhere;  // a change on another replica
        bool removed_elsewhere;
        std::optional<std::string> notice;
        bool acted;
    };
    const Case cases[] = {
        {"connect, nothing changed", false, {}, false, std::nullopt, true},
        {"connect, only a rename", false, [](auto& p) { p.name = "Renamed"; }, false, std::nullopt,
         true},
        {"connect, regrouped and starred", false,
         [](auto& p) {
             p.group = "elsewhere";
             p.favorite = true;
         },
         false, std::nullopt, true},
        {"connect, port changed", false, [](auto& p) { p.port = 2200; }, false,
         text::kChangedWhileOpen, false},
        {"connect, user changed", false, [](auto& p) { p.user = "root"; }, false,
         text::kChangedWhileOpen, false},
        {"connect, profile removed", false, {}, true, text::kRemovedBeforeConfirmation, false},
        {"delete, only a rename", true, [](auto& p) { p.name = "Renamed"; }, false, std::nullopt,
         true},
        {"delete, host changed", true, [](auto& p) { p.host = "other.example"; }, false,
         text::kChangedWhileOpen, false},
        {"delete, auth changed", true, [](auto& p) { p.auth = AuthMethod::PublicKey; }, false,
         text::kChangedWhileOpen, false},
        {"delete, profile removed", true, {}, true, text::kRemovedBeforeConfirmation, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionProfile p = profile("Box");
        const ConnectionProfile keep = profile("Keep");
        make({p, keep});
        app->handle(c.deleting ? ShellMessage{msg::RequestDelete{p.id}}
                               : ShellMessage{msg::RequestConnect{p.id}});
        ASSERT_TRUE(app->model.confirmation);
        if (c.elsewhere) {
            c.elsewhere(p);
            write_profile(doc, p);
        }
        if (c.removed_elsewhere) {
            delete_profile(doc, p.id);
        }
        app->document_changed(doc);
        const std::size_t stored = read_profiles(doc).size();
        app->set_document_context(&doc);
        app->handle(msg::Confirm{});
        app->set_document_context(nullptr);
        EXPECT_FALSE(app->model.confirmation);
        EXPECT_EQ(app->model.notice, c.notice);
        if (c.deleting) {
            EXPECT_EQ(read_profiles(doc).size(), c.acted ? stored - 1 : stored);
            EXPECT_EQ(app->find_profile(p.id) == nullptr, c.acted || c.removed_elsewhere);
        } else {
            EXPECT_EQ(app->slot.live.has_value(), c.acted);
            EXPECT_EQ(app->model.view.is<AppView::Session>(), c.acted);
        }
        // A second Confirm has nothing left to do.
        const auto notice = app->model.notice;
        app->handle(msg::Confirm{});
        EXPECT_EQ(app->model.notice, notice);
    }
}

TEST_F(ConfirmApp, DeletingTheSelectedProfileSelectsTheFirstVisibleOne) {
    const ConnectionProfile a = profile("Alpha");
    const ConnectionProfile b = profile("Beta");
    const ConnectionProfile c = profile("Gamma");
    make({a, b, c});
    app->handle(msg::Select{b.id});
    app->model.search_text = "a";  // Alpha, Beta and Gamma all match; Beta goes
    app->handle(msg::RequestDelete{b.id});
    app->set_document_context(&doc);
    app->handle(msg::Confirm{});
    app->set_document_context(nullptr);
    EXPECT_EQ(app->model.selected, a.id);
}

// Deleting the profile the form edits leaves the form: nothing is left that the next Enter could
// save back under the deleted id.
TEST_F(ConfirmApp, DeletingFromTheFormShowsTheListAndTheNextEnterSavesNothing) {
    struct Case {
        const char* name;
        bool other_profile;
        bool confirm_by_click;
    };
    const Case cases[] = {
        {"the only profile, confirmed with Enter", false, false},
        {"beside another profile, confirmed with Enter", true, false},
        {"confirmed with the dialog's button", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionProfile doomed = profile("Doomed");
        doomed.favorite = true;
        std::vector<ConnectionProfile> profiles{doomed};
        if (c.other_profile)
            profiles.push_back(profile("Kept"));
        make(profiles);
        app->set_document_context(&doc);
        paint();
        click(centre(*region_of<msg::EditConnection>()));  // the favourite is listed first
        paint();
        ASSERT_EQ(app->model.view, AppView{AppView::Form{FormMode::editing(doomed.id)}});
        click(centre(*region_of<msg::RequestDelete>()));
        paint();
        ASSERT_TRUE(app->model.confirmation.has_value());
        if (c.confirm_by_click) {
            click(centre(*region_of<msg::Confirm>()));
        } else {
            press(named(NamedKey::Enter));
        }
        EXPECT_TRUE(app->model.view.is<AppView::List>());
        EXPECT_FALSE(app->model.focused_field);
        EXPECT_EQ(app->find_profile(doomed.id), nullptr);
        paint();
        press(named(NamedKey::Enter));  // the next Enter
        paint();
        app->set_document_context(nullptr);
        EXPECT_EQ(app->find_profile(doomed.id), nullptr);
        const auto stored = read_profiles(doc);
        EXPECT_EQ(stored.size(), c.other_profile ? 1u : 0u);
        for (const auto& p : stored)
            EXPECT_NE(p.id, doomed.id);
        EXPECT_FALSE(app->model.view.is<AppView::Form>());
    }
}

// Trust and forget act only on the key the live session still reviews, and only through the
// private trust file.
TEST_F(ConfirmApp, TrustAndForgetAreCheckedAgainOnConfirm) {
    struct Case {
        const char* name;
        Review review;
        bool trusting;
        std::function<void(ConfirmApp&, const ConnectionProfile&)> meanwhile;
        std::optional<std::string> notice_prefix;  // none: the exact success path below
        bool pinned_after;
        bool session_replaced;  // a new session started, or the session ended
    };
    const auto store_opened_to_others = [](ConfirmApp& t, const ConnectionProfile&) {
        std::filesystem::permissions(t.dir.path(), std::filesystem::perms(0755));
    };
    const Case cases[] = {
        {"trust", Review::Unknown, true, {}, std::nullopt, true, true},
        {"trust, the session ended meanwhile", Review::Unknown, true,
         [](ConfirmApp& t, const ConnectionProfile&) { t.app->handle(msg::Disconnect{}); },
         text::kTrustStale, false, false},
        {"trust, the review moved on", Review::Unknown, true,
         [](ConfirmApp& t, const ConnectionProfile& p) {
             // A new attempt of the same profile, refused for another reason.
             t.app->slot.live =
                 LiveSession{LiveSession::Placeholder{SessionStatus::failed("connect: refused")}};
             (void)p;
         },
         text::kTrustStale, false, false},
        {"trust, store unavailable", Review::Unknown, true, store_opened_to_others,
         text::kStoreUnavailable, false, false},
        {"trust, another key pinned meanwhile", Review::Unknown, true,
         [](ConfirmApp& t, const ConnectionProfile& p) {
             EXPECT_TRUE(trust_host_key(t.trust_file(), p.host, p.port, t.other_key).ok());
         },
         std::string(text::kTrustNotSaved) + retrust_refused_text, true, false},
        {"forget", Review::Changed, false, {}, text::kForgotten, false, true},
        {"forget, no pin left to forget", Review::Changed, false,
         [](ConfirmApp& t, const ConnectionProfile& p) {
             EXPECT_TRUE(forget_host_key(t.trust_file(), p.host, p.port).ok());
         },
         text::kNoPinFound, false, false},
        {"forget, the review moved on", Review::Changed, false,
         [](ConfirmApp& t, const ConnectionProfile&) {
             t.app->slot.live =
                 LiveSession{LiveSession::Placeholder{SessionStatus::failed("connect: refused")}};
         },
         text::kForgetStale, true, false},
        {"forget, store unavailable", Review::Changed, false, store_opened_to_others,
         text::kStoreUnavailable, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
        std::filesystem::remove(trust_file());
        const ConnectionProfile p = reviewed_session(c.review);
        app->handle(c.trusting ? ShellMessage{msg::RequestTrustSshHostKey{p.id}}
                               : ShellMessage{msg::RequestForgetSshHostKey{p.id}});
        ASSERT_TRUE(app->model.confirmation);
        if (c.meanwhile)
            c.meanwhile(*this, p);
        const auto generation = app->slot.generation;
        const auto pins_before = pins(p);
        app->handle(msg::Confirm{});
        EXPECT_FALSE(app->model.confirmation);
        if (c.notice_prefix) {
            ASSERT_TRUE(app->model.notice);
            EXPECT_EQ(app->model.notice->rfind(*c.notice_prefix, 0), 0u) << *app->model.notice;
            if (std::string(c.name).find("store unavailable") != std::string::npos) {
                EXPECT_NE(app->model.notice->find("must not be accessible to group or other users"),
                          std::string::npos);
            }
        } else {
            EXPECT_FALSE(app->model.notice);
        }
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
        const auto now_pinned = pins(p);
        if (c.pinned_after) {
            EXPECT_FALSE(now_pinned.empty());
        } else {
            EXPECT_TRUE(now_pinned.empty());
        }
        if (!c.session_replaced) {
            EXPECT_EQ(app->slot.generation, generation);
            if (!c.notice_prefix || *c.notice_prefix != text::kForgotten) {
                EXPECT_EQ(pins(p), pins_before);
            }
        }
        if (c.trusting && c.session_replaced) {
            // Exactly the reviewed key is pinned, and a new session starts at once.
            EXPECT_EQ(now_pinned, std::vector<HostKeyIdentity>{server->identity()});
            EXPECT_EQ(app->slot.generation, generation + 1);
            EXPECT_EQ(app->model.view, (AppView{AppView::Session{p.id}}));
            EXPECT_TRUE(app->slot.live);
        }
        if (!c.trusting && c.session_replaced) {
            EXPECT_FALSE(app->slot.live);
            EXPECT_TRUE(app->model.view.is<AppView::List>());
        }
    }
}

// Another replica may move the profile to another host or port while the failed session still
// shows its review. The key was seen at the session's target only: nothing is pinned or forgotten
// for the profile's new one, and the trust file stays byte for byte as it was.
TEST_F(ConfirmApp, TrustAndForgetActOnlyOnTheTargetTheKeyWasSeenAt) {
    struct Case {
        const char* name;
        Review review;
        std::function<void(ConnectionProfile&)> elsewhere;  // a change on another replica
        bool while_open;  // the change arrives after the dialog opened, else before
        std::string notice;
    };
    const auto new_host = [](ConnectionProfile& p) { p.host = "build.example"; };
    const auto new_port = [](ConnectionProfile& p) {
        p.port = static_cast<std::uint16_t>(p.port + 1);
    };
    const auto renamed = [](ConnectionProfile& p) { p.name = "Renamed elsewhere"; };
    const Case cases[] = {
        {"trust, host changed", Review::Unknown, new_host, false, text::kTargetMoved},
        {"trust, port changed", Review::Unknown, new_port, false, text::kTargetMoved},
        {"trust, host changed while the dialog is open", Review::Unknown, new_host, true,
         text::kChangedWhileOpen},
        {"trust, only renamed", Review::Unknown, renamed, false, ""},
        {"forget, host changed", Review::Changed, new_host, false, text::kTargetMoved},
        {"forget, port changed", Review::Changed, new_port, false, text::kTargetMoved},
        {"forget, port changed while the dialog is open", Review::Changed, new_port, true,
         text::kChangedWhileOpen},
        {"forget, only renamed", Review::Changed, renamed, false, text::kForgotten},
    };
    const auto file_text = [this] {
        std::ifstream in(trust_file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(trust_file());
        const ConnectionProfile seen = reviewed_session(c.review);
        ConnectionProfile moved = seen;
        c.elsewhere(moved);
        const bool trusting = c.review == Review::Unknown;
        const bool target_moved = moved.host != seen.host || moved.port != seen.port;
        // For forget, the new target has a pin of its own, which must not go either.
        if (target_moved && !trusting) {
            ASSERT_TRUE(trust_host_key(trust_file(), moved.host, moved.port, other_key).ok());
        }
        const auto replicate = [&] {
            write_profile(doc, moved);
            app->document_changed(doc);
        };
        const ShellMessage request = trusting ? ShellMessage{msg::RequestTrustSshHostKey{seen.id}}
                                              : ShellMessage{msg::RequestForgetSshHostKey{seen.id}};
        const std::string file_before = file_text();
        const auto generation = app->slot.generation;
        if (!c.while_open)
            replicate();
        app->handle(request);
        if (c.notice == text::kTargetMoved) {
            // Refused before a dialog could name the new target.
            EXPECT_FALSE(app->model.confirmation);
        } else {
            ASSERT_TRUE(app->model.confirmation);
            if (c.while_open)
                replicate();
        }
        app->handle(msg::Confirm{});
        EXPECT_EQ(app->model.notice.value_or(""), c.notice);
        if (c.notice.empty()) {
            // Pinned at the session's target, and the new session goes there.
            EXPECT_EQ(pins(seen), std::vector<HostKeyIdentity>{server->identity()});
            EXPECT_EQ(app->slot.generation, generation + 1);
            EXPECT_EQ(app->model.view, (AppView{AppView::Session{seen.id}}));
        } else if (c.notice == text::kForgotten) {
            EXPECT_TRUE(pins(seen).empty());
            EXPECT_FALSE(app->slot.live);
        } else {
            EXPECT_EQ(file_text(), file_before);
            EXPECT_EQ(app->slot.generation, generation);
            EXPECT_TRUE(app->slot.live);
            EXPECT_EQ(pins(seen), trusting ? std::vector<HostKeyIdentity>{}
                                           : std::vector<HostKeyIdentity>{other_key});
            EXPECT_EQ(pins(moved), trusting ? std::vector<HostKeyIdentity>{}
                                            : std::vector<HostKeyIdentity>{other_key});
        }
    }
}

// The review scene's trust dialog shows a key no server presented; confirming it finds no live
// review and writes nothing.
TEST_F(ConfirmApp, ADemoKeyIsNeverTrusted) {
    const ConnectionProfile p = profile("Build Box");
    make({p});
    app->model.confirmation = PendingConfirmation{PendingConfirmation::TrustSshHostKey{
        profile_snapshot(p), p.id,
        HostKeyIdentity{kDemoHostKeyAlgorithm, kDemoHostKeyFingerprint}}};
    app->handle(msg::Confirm{});
    EXPECT_EQ(app->model.notice, text::kTrustStale);
    EXPECT_FALSE(std::filesystem::exists(trust_file()));
}

TEST(ConfirmationTexts, EachVariantNamesTheCurrentProfileOrSaysItIsGone) {
    ConnectionProfile p = profile("Build Box");
    const Uuid id = p.id;
    const HostKeyIdentity key{"ssh-ed25519", "SHA256:abc"};
    struct Case {
        const char* name;
        PendingConfirmation confirmation;
        bool gone;
        ConfirmationTexts expected;
    };
    const Case cases[] = {
        {"connect",
         {PendingConfirmation::Connect{"", id}},
         false,
         {"Connect to Build Box?",
          "This opens a live remote session. Remote will recheck the saved target and access "
          "before anything is sent.",
          "Connect"}},
        {"trust",
         {PendingConfirmation::TrustSshHostKey{"", id, key}},
         false,
         {"Trust SSH key for Build Box?",
          "Verify this out of band before trusting: ssh-ed25519 SHA256:abc. This pin is private "
          "to this device.",
          "Trust key"}},
        {"forget",
         {PendingConfirmation::ForgetSshHostKey{"", id}},
         false,
         {"Forget SSH key for Build Box?",
          "This removes only this device's saved host-key pin. Reconnect to inspect and "
          "explicitly trust a replacement key.",
          "Forget key"}},
        {"delete",
         {PendingConfirmation::Delete{"", id}},
         false,
         {"Delete Build Box?",
          "This removes the shared saved profile from Remote. It does not modify the remote "
          "machine.",
          "Delete"}},
        {"delete, profile gone",
         {PendingConfirmation::Delete{"", id}},
         true,
         {"Delete this saved connection?",
          "This removes the shared saved profile from Remote. It does not modify the remote "
          "machine.",
          "Delete"}},
        {"trust, profile gone",
         {PendingConfirmation::TrustSshHostKey{"", id, key}},
         true,
         {"Trust SSH key for this saved connection?",
          "Verify this out of band before trusting: ssh-ed25519 SHA256:abc. This pin is private "
          "to this device.",
          "Trust key"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(confirmation_texts(c.confirmation, c.gone ? nullptr : &p), c.expected);
    }
}

TEST(ConfirmationGeometry, DialogAndBanner) {
    struct Case {
        double width, height;
        Rect dialog;
        Rect banner;  // one line of notice
    };
    const Case cases[] = {
        {1280, 800, Rect{410, 288, 870, 512}, Rect{744, 730, 1264, 784}},
        {400, 600, Rect{16, 188, 384, 412}, Rect{16, 530, 384, 584}},
        {300, 300, Rect{10, 38, 290, 262}, Rect{16, 230, 284, 284}},  // width at its minimum
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const Rect b = Rect::from_xywh(0, 0, c.width, c.height);
        EXPECT_EQ(dialog_rect(b), c.dialog);
        EXPECT_EQ(notice_rect(b, 1, 15), c.banner);
        // Each further line grows the banner upwards; its bottom stays.
        const Rect three = notice_rect(b, 3, 15);
        EXPECT_EQ(three.height(), 54 + 30);
        EXPECT_EQ(three.bottom, c.banner.bottom);
    }
}

// The trust dialog shows a real fingerprint whole at every window size: it breaks only after
// "SHA256:" or between equal groups of its digest, and the dialog grows to hold every line
// above its buttons, which stay inside the window and answer.
TEST_F(ConfirmApp, TheTrustDialogShowsTheWholeFingerprintAndGrows) {
    const std::string digest = "nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8";
    const struct {
        const char* name;
        double width, height;
        const char* profile_name;
    } cases[] = {
        {"wide", 1280, 800, "Lab box"},
        {"600 wide", 600, 800, "Lab box"},
        {"360 wide, long name", 360, 640, "Render farm controller in the east wing basement"},
        {"short", 1280, 480, "Lab box"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectionProfile p = profile(c.profile_name);
        make({p}, c.width, c.height);
        app->model.confirmation = PendingConfirmation{PendingConfirmation::TrustSshHostKey{
            profile_snapshot(p), p.id, HostKeyIdentity{"ssh-ed25519", "SHA256:" + digest}}};
        paint();
        const ConfirmationTexts words = confirmation_texts(*app->model.confirmation, &p);
        const DialogLayout layout = layout_dialog(*text, app->chrome.bounds, words);
        const double inner = layout.card.width() - 48;
        std::string body;
        for (const auto& line : layout.body_lines) {
            EXPECT_LE(text->measure(line, 13), inner + 1e-9) << line;
            EXPECT_EQ(line.find("…"), std::string::npos) << line;
            body += line;
        }
        EXPECT_NE(body.find(digest), std::string::npos) << "the digest is not whole";
        EXPECT_TRUE(testing::shows_fingerprint(layout.body_lines, digest));
        if (text->measure(digest + ".", 13) <= inner) {
            bool one_line = false;
            for (const auto& line : layout.body_lines)
                one_line = one_line || line.find(digest) != std::string::npos;
            EXPECT_TRUE(one_line) << "the digest is broken though it fits a line";
        }
        std::string title;
        for (const auto& line : layout.title_lines)
            title += (title.empty() ? "" : " ") + line;
        EXPECT_EQ(title, words.title);

        // Every line lies above the buttons, and the card inside the window.
        const double text_bottom =
            layout.body_at.y + layout.body_line * static_cast<double>(layout.body_lines.size());
        EXPECT_LE(text_bottom, layout.confirm.top);
        EXPECT_GE(layout.card.height(), kDialogHeight);
        EXPECT_GE(layout.card.top, 0);
        EXPECT_LE(layout.card.bottom, c.height);
        EXPECT_EQ(region_of<msg::Confirm>(), layout.confirm);
        EXPECT_EQ(region_of<msg::CancelConfirmation>(), layout.cancel);
        click(Point{(layout.cancel.left + layout.cancel.right) / 2,
                    (layout.cancel.top + layout.cancel.bottom) / 2});
        EXPECT_FALSE(app->model.confirmation.has_value());
        EXPECT_EQ(app->model.notice, text::kCancelled);
    }
}

// While a dialog is open only Enter, Escape and its two buttons act; a focused field still
// takes the other keys, and nothing else answers, in any view.
TEST_F(ConfirmApp, DialogTakesTheKeyboardAndThePointer) {
    struct Case {
        const char* name;
        bool fullscreen_session;
        bool field_focused;
        std::function<void(ConfirmApp&)> act;
        // After the act: still open, deleted, and the notice.
        bool open;
        bool deleted;
        std::optional<std::string> notice;
    };
    const auto press_key = [](NamedKey k) { return [k](ConfirmApp& t) { t.press(named(k)); }; };
    const Case cases[] = {
        {"Enter confirms", false, false, press_key(NamedKey::Enter), false, true, std::nullopt},
        {"Enter confirms with a focused field", false, true, press_key(NamedKey::Enter), false,
         true, std::nullopt},
        {"Escape cancels", false, false, press_key(NamedKey::Escape), false, false,
         text::kCancelled},
        {"Escape cancels in fullscreen and the view stays fullscreen", true, false,
         press_key(NamedKey::Escape), false, false, text::kCancelled},
        {"Enter confirms in fullscreen", true, false, press_key(NamedKey::Enter), false, true,
         std::nullopt},
        {"Ctrl+N opens no form", false, false, [](ConfirmApp& t) { t.press(character("n", true)); },
         true, false, std::nullopt},
        {"arrows move no selection", false, false, press_key(NamedKey::ArrowDown), true, false,
         std::nullopt},
        // "m" matches every row, so the selection behind the dialog stays where it was.
        {"a letter goes to the focused field", false, true,
         [](ConfirmApp& t) { t.press(character("m")); }, true, false, std::nullopt},
        {"Cancel button", false, false,
         [](ConfirmApp& t) { t.click(centre(*t.region_of<msg::CancelConfirmation>())); }, false,
         false, text::kCancelled},
        {"confirm button", false, false,
         [](ConfirmApp& t) { t.click(centre(*t.region_of<msg::Confirm>())); }, false, true,
         std::nullopt},
        {"a click on the list under the scrim", false, false,
         [](ConfirmApp& t) { t.click(centre(*t.region_of<msg::Select>())); }, true, false,
         std::nullopt},
        {"a click on the dialog's card", false, false,
         [](ConfirmApp& t) {
             const Rect card = dialog_rect(t.app->chrome.bounds);
             t.click(Point{card.left + 20, card.top + 20});
         },
         true, false, std::nullopt},
        {"the wheel scrolls nothing", false, false,
         [](ConfirmApp& t) {
             for (const double dy : {3.0, -3.0}) {
                 orvo_ui::WheelEvent wheel;
                 wheel.position = Point{400, 400};
                 wheel.dy = dy;
                 t.send(wheel);
             }
         },
         true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ConnectionProfile> many;
        for (int i = 0; i < 30; ++i)
            many.push_back(profile("Machine " + std::to_string(i), ConnectionKind::Rdp));
        make(many);
        const ConnectionProfile& target = many[5];
        app->handle(msg::Select{target.id});
        if (c.fullscreen_session) {
            app->handle(msg::Connect{target.id});
            app->slot.fullscreen = true;
        }
        if (c.field_focused)
            app->handle(msg::FocusField{FieldId::Search});
        paint();
        app->model.confirmation =
            PendingConfirmation{PendingConfirmation::Delete{profile_snapshot(target), target.id}};
        paint();
        // The dialog's buttons are the frame's last regions: Cancel, then the confirm button.
        const auto& regions = app->chrome.hit_regions;
        ASSERT_GE(regions.size(), 2u);
        EXPECT_TRUE(
            std::holds_alternative<msg::CancelConfirmation>(regions[regions.size() - 2].message));
        EXPECT_TRUE(std::holds_alternative<msg::Confirm>(regions.back().message));
        // No navigation chrome in that frame.
        EXPECT_FALSE(region_of<msg::ShowConnections>());
        const double scroll = app->chrome.list_scroll;
        const auto view = app->model.view;

        app->set_document_context(&doc);
        c.act(*this);
        app->set_document_context(nullptr);

        EXPECT_EQ(app->model.confirmation.has_value(), c.open);
        EXPECT_EQ(app->find_profile(target.id) == nullptr, c.deleted);
        EXPECT_EQ(app->model.notice, c.notice);
        EXPECT_EQ(app->model.view, view);
        EXPECT_EQ(app->slot.fullscreen, c.fullscreen_session);
        EXPECT_EQ(app->chrome.list_scroll, scroll);
        if (!c.deleted) {
            EXPECT_EQ(app->model.selected, target.id);
        }
        EXPECT_EQ(app->model.search_text,
                  std::string(c.name) == "a letter goes to the focused field" ? "m" : "");
    }
}

// Keys typed while a dialog is open never reach the connected terminal behind it.
TEST_F(ConfirmApp, KeysReachNoSessionWhileTheDialogIsOpen) {
    std::mutex lock;
    std::string received;
    server.emplace([&](::ssh_session session, ssh_channel channel) {
        ssh::testing::ChannelRecorder recorder(channel);
        ssh::testing::ChannelRecorder::serve_until_gone(session, std::chrono::seconds(20));
        std::lock_guard<std::mutex> hold(lock);
        received = recorder.bytes;
    });
    ConnectionProfile p = profile("Lab box");
    p.host = "127.0.0.1";
    p.port = server->port();
    ASSERT_TRUE(trust_host_key(trust_file(), p.host, p.port, server->identity()).ok());
    make({p});
    app->handle(msg::Connect{p.id});
    test_support::eventually(
        [&] {
            if (app->session_status() == SessionStatus::connected()) {
                return true;
            }
            app->poll_live_session();
            return false;
        },
        std::chrono::seconds(20));
    ASSERT_EQ(app->session_status(), SessionStatus::connected());
    paint();

    app->handle(msg::RequestDelete{p.id});
    paint();
    press(character("x"));
    send(orvo_ui::PointerMoved{Point{600, 400}});
    press(named(NamedKey::Escape));  // closes the dialog only
    EXPECT_FALSE(app->model.confirmation);
    EXPECT_TRUE(app->model.view.is<AppView::Session>());
    press(character("y"));

    app.reset();  // the worker writes what was queued, then leaves
    server.reset();
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(received, "y");
}

}  // namespace
}  // namespace remote
