// The accessibility tree and its actions: what each view tells assistive tools (ids, roles,
// labels, values, states), where nodes lie (the first region of the last frame with the node's
// message, compared with a plain walk over the regions), which actions the shell takes and what
// they do, and that every refusal leaves the state as it was.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/resources.hpp"
#include "app/accessibility.hpp"
#include "app/list_layout.hpp"
#include "app/remote_app.hpp"
#include "doc/profile_store.hpp"
#include "integration/ssh/scripted_server.hpp"
#include "support/env_override.hpp"
#include "support/eventually.hpp"
#include "support/qt_app.hpp"
#include "support/temp_dir.hpp"
#include "support/workers_gone.hpp"
#include "unit/app/app_frames.hpp"
#include "unit/app/orvo_profile.hpp"

namespace remote {
namespace {

using orvo_ui::Point;
using orvo_ui::Rect;
using orvo_ui::a11y::AccessNode;
using orvo_ui::a11y::Action;
using orvo_ui::a11y::ActionKind;
using orvo_ui::a11y::find_node;
using orvo_ui::a11y::Role;
using orvo_ui::a11y::State;

ConnectionProfile profile(std::string name, ConnectionKind kind, std::string host = "example.org") {
    ConnectionProfile p;
    p.id = Uuid::random_v4();
    p.name = std::move(name);
    p.kind = kind;
    p.host = std::move(host);
    p.port = default_port(kind);
    p.auth = kind == ConnectionKind::Orvo ? AuthMethod::DeviceIdentity : AuthMethod::Password;
    return p;
}

Action op(ActionKind kind, std::string text = {}) {
    return Action{kind, std::move(text)};
}

// One line per node: "id | role | label", then the value and the states when present.
std::string line(const AccessNode& n) {
    std::string out =
        n.id + " | " + std::string(orvo_ui::a11y::role_name(n.role)) + " | " + n.label;
    if (n.value) {
        out += " = " + *n.value;
    }
    for (State s : n.states.list()) {
        if (s != State::Focusable) {
            out += " [" + std::string(orvo_ui::a11y::state_name(s)) + "]";
        }
    }
    return out;
}

std::vector<std::string> lines(const std::vector<AccessNode>& nodes) {
    std::vector<std::string> out;
    for (const auto& n : nodes) {
        out.push_back(line(n));
    }
    return out;
}

std::vector<std::string> ids(const std::vector<AccessNode>& nodes) {
    std::vector<std::string> out;
    for (const auto& n : nodes) {
        out.push_back(n.id);
    }
    return out;
}

void each_node(const AccessNode& n, const std::function<void(const AccessNode&)>& visit) {
    visit(n);
    for (const auto& c : n.children) {
        each_node(c, visit);
    }
}

// The real app, painted offscreen like a window would be.
class AccessApp : public ::testing::Test {
  public:
    void SetUp() override {
        test_support::ensure_qt_app();
        env.set("REMOTE_LIVE_SESSIONS", "");
        text.emplace();
    }

    void make(std::vector<ConnectionProfile> profiles, std::vector<DeviceEntry> devices = {},
              double width = 1280, double height = 800) {
        app = std::make_unique<RemoteApp>(std::move(profiles), std::move(devices), now);
        resize(width, height);
    }
    void resize(double width, double height) {
        app->layout(Rect::from_xywh(0, 0, width, height), Point{0, 0});
        image = QImage(static_cast<int>(width), static_cast<int>(height),
                       QImage::Format_ARGB32_Premultiplied);
    }
    void paint() { testing::paint_frame(*app, image, *text, now); }
    // Paints until the navigation pane has settled.
    void settle() {
        app->set_reduce_motion(true);
        paint();
        paint();
    }
    AccessNode tree() const { return app->accessibility_tree(); }
    // The children of the root: toolbar, page, then the dialog and the notice when present.
    AccessNode page() const { return tree().children.at(1); }
    // The node with this id, failing the test when there is none.
    AccessNode need(const std::string& id) const {
        const AccessNode root = tree();
        const AccessNode* n = find_node(root, id);
        if (n == nullptr) {
            ADD_FAILURE() << "no node " << id;
            return {};
        }
        return *n;
    }
    bool has(const std::string& id) const {
        const AccessNode root = tree();
        return find_node(root, id) != nullptr;
    }
    bool act(const std::string& target, ActionKind kind, std::string value = {}) {
        return app->accessibility_action(target, Action{kind, std::move(value)});
    }
    void session(const ConnectionProfile& p, std::optional<SessionStatus> status) {
        app->slot.target = p.id;
        if (status) {
            app->slot.live = LiveSession{LiveSession::Placeholder{*status}};
        } else {
            app->slot.live.reset();
        }
        app->model.view = AppView{AppView::Session{p.id}};
    }

    test_support::EnvOverride env;
    std::optional<orvo_ui::text_render::TextRenderer> text;
    std::unique_ptr<RemoteApp> app;
    QImage image;
    Clock::time_point now = Clock::now();
};

// The first region of the last frame with exactly this message: the rule, walked plainly.
std::optional<Rect> first_region(const RemoteApp& app, const ShellMessage& message) {
    for (const auto& r : app.chrome.hit_regions) {
        if (r.message == message) {
            return r.rect;
        }
    }
    return std::nullopt;
}

// --- the tree of each view ---

TEST_F(AccessApp, ListRowsSayWhatEachConnectionIsAndWhetherItCanConnect) {
    auto alpha = profile("Alpha", ConnectionKind::Ssh, "alpha.lan");
    alpha.user = "ops";
    alpha.favorite = true;
    alpha.presence = Presence::Online;
    alpha.last_used = "just now";
    auto bravo = profile("Bravo", ConnectionKind::Vnc, "bravo.lan");
    bravo.presence = Presence::Offline;
    bravo.last_used = "2d ago";
    auto charlie = profile("Charlie", ConnectionKind::Rdp, "charlie.lan");
    auto delta = testing::orvo_profile(7);
    delta.name = "Delta";
    delta.presence = Presence::Online;
    auto echo = profile("Echo", ConnectionKind::Orvo, "not-an-endpoint");
    auto foxtrot = profile("Foxtrot", ConnectionKind::Ssh, "fox.lan");
    foxtrot.auth = AuthMethod::DeviceIdentity;
    const std::string delta_target = "Orvo device " + delta.host.substr(0, 12) + "…";

    struct Case {
        const char* name;
        bool live;
        std::vector<std::string> rows;
        std::vector<bool> connect;
    };
    const std::string rdp =
        ", status unknown, RDP profiles are preserved, but this Orvo build has "
        "no RDP client backend, last used Never";
    const Case cases[] = {
        {"live sessions enabled",
         true,
         {"Alpha, SSH, online, ready to connect, last used just now",
          "Bravo, VNC, offline, ready to connect, last used 2d ago", "Charlie, RDP" + rdp,
          "Delta, Orvo device, online, ready to connect, last used Never",
          "Echo, Orvo device, status unknown, Orvo device node must be an exact certified "
          "endpoint id, last used Never",
          "Foxtrot, SSH, status unknown, SSH profiles support password or public-key "
          "authentication, last used Never"},
         {true, true, false, true, false, false}},
        {"live sessions not granted",
         false,
         {"Alpha, SSH, online, SSH is installed, but this build has not been granted live network "
          "access, last used just now",
          "Bravo, VNC, offline, VNC is installed, but this build has not been granted live "
          "network access, last used 2d ago",
          "Charlie, RDP" + rdp, "Delta, Orvo device, online, ready to connect, last used Never",
          "Echo, Orvo device, status unknown, Orvo device node must be an exact certified "
          "endpoint id, last used Never",
          "Foxtrot, SSH, status unknown, SSH is installed, but this build has not been granted "
          "live network access, last used Never"},
         {false, false, false, true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.set("REMOTE_LIVE_SESSIONS", c.live ? std::optional<std::string>("") : std::nullopt);
        make({foxtrot, echo, delta, charlie, bravo, alpha});
        const AccessNode list_page = page();
        EXPECT_EQ(list_page.role, Role::Group);
        EXPECT_EQ(list_page.label, "Connections");
        EXPECT_EQ(lines(list_page.children),
                  (std::vector<std::string>{
                      "remote.list.heading | heading | Remote Machines",
                      "remote.connection.new | button | New connection",
                      "remote.field:search | text field | Search saved connections = ",
                      "remote.list | list | Saved connections"}));
        const auto& rows = list_page.children.at(3).children;
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(c.rows[i]);
            EXPECT_EQ(rows[i].label, c.rows[i]);
            EXPECT_EQ(rows[i].role, Role::ListItem);
            EXPECT_TRUE(rows[i].target);
            EXPECT_EQ(has(rows[i].id.substr(0, rows[i].id.size() - 6) + "connect"), c.connect[i]);
        }
        // Values are the target texts; the first row is selected at start.
        EXPECT_EQ(*rows[0].value, "ops@alpha.lan:22");
        EXPECT_EQ(*rows[1].value, "bravo.lan:5900");
        EXPECT_EQ(*rows[3].value, delta_target);
        EXPECT_TRUE(rows[0].states.has(State::Selected));
        EXPECT_FALSE(rows[1].states.has(State::Selected));
    }
}

TEST_F(AccessApp, ARowsControlsAreItsChildren) {
    auto fav = profile("Fav", ConnectionKind::Ssh);
    fav.favorite = true;
    auto plain = profile("Plain", ConnectionKind::Rdp);
    make({plain, fav});
    const auto u = fav.id.to_string();
    const auto v = plain.id.to_string();
    EXPECT_EQ(
        lines(need("remote.connection:" + u + ":select").children),
        (std::vector<std::string>{"remote.connection:" + u +
                                      ":favorite | toggle button | Remove from favourites "
                                      "[checked]",
                                  "remote.connection:" + u + ":edit | button | Edit connection",
                                  "remote.connection:" + u + ":connect | button | Connect"}));
    EXPECT_EQ(lines(need("remote.connection:" + v + ":select").children),
              (std::vector<std::string>{
                  "remote.connection:" + v + ":favorite | toggle button | Add to favourites",
                  "remote.connection:" + v + ":edit | button | Edit connection"}));
    for (const std::string& id :
         {"remote.connection:" + u + ":favorite", std::string("remote.field:search"),
          "remote.connection:" + u + ":select"}) {
        EXPECT_TRUE(need(id).states.has(State::Focusable)) << id;
    }
}

TEST_F(AccessApp, AnEmptyListSaysWhy) {
    struct Case {
        const char* name;
        std::vector<ConnectionProfile> profiles;
        std::string search;
        std::optional<std::string> note;
    };
    const Case cases[] = {
        {"no profiles at all",
         {},
         "",
         "No machines yet. Add a connection to reach it over SSH, VNC, or the Orvo relay."},
        {"nothing matches",
         {profile("web", ConnectionKind::Ssh)},
         "zzz",
         "No machines match your search."},
        {"something matches", {profile("web", ConnectionKind::Ssh)}, "we", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.profiles);
        app->model.search_text = c.search;
        EXPECT_EQ(need("remote.field:search").value, c.search);
        ASSERT_EQ(has("remote.list.empty"), c.note.has_value());
        if (c.note) {
            const AccessNode note = need("remote.list.empty");
            EXPECT_EQ(note.label, *c.note);
            EXPECT_EQ(note.role, Role::Text);
            EXPECT_TRUE(note.states.has(State::Live));
            EXPECT_FALSE(note.target);
        }
    }
}

TEST_F(AccessApp, NavigationFollowsTheWindowWidthAndThePane) {
    struct Case {
        const char* name;
        double width;
        bool toggle_pane;
        std::vector<std::string> nodes;
    };
    const Case cases[] = {
        {"wide",
         1280,
         false,
         {"remote.nav.list | button | Connections",
          "remote.connection.new | button | Add connection"}},
        {"narrow, pane closed", 600, false, {"remote.nav.toggle | button | Open navigation"}},
        {"narrow, pane opened",
         600,
         true,
         {"remote.nav.toggle | button | Close navigation [expanded]",
          "remote.nav.list | button | Connections",
          "remote.connection.new | button | Add connection"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make({profile("a", ConnectionKind::Ssh)}, {}, c.width, 700);
        settle();
        if (c.toggle_pane) {
            ASSERT_TRUE(act("remote.nav.toggle", ActionKind::Activate));
        }
        const AccessNode toolbar = tree().children.at(0);
        EXPECT_EQ(toolbar.role, Role::Toolbar);
        EXPECT_EQ(toolbar.label, "Remote navigation");
        EXPECT_TRUE(toolbar.id.empty());
        EXPECT_EQ(lines(toolbar.children), c.nodes);
        if (c.width < 720) {
            EXPECT_EQ(toolbar.children[0].description, "Show Connections and Add connection");
        }
    }
}

TEST_F(AccessApp, TheFormOffersWhatItsKindTakes) {
    const std::vector<DeviceEntry> devices = {{"Studio", demo_device_endpoint(1), true},
                                              {"Lab", demo_device_endpoint(2), false}};
    struct Case {
        const char* name;
        ConnectionKind kind;
        std::vector<std::string> children;
        std::vector<std::string> options;  // of the authentication group
    };
    const std::vector<std::string> top = {"remote.form.heading", "remote.form.protocol"};
    const auto with = [&](std::vector<std::string> rest) {
        std::vector<std::string> all = top;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    const Case cases[] = {
        {"SSH",
         ConnectionKind::Ssh,
         with({"remote.field:name", "remote.field:host", "remote.field:port", "remote.field:user",
               "remote.field:group", "remote.form.authentication", "remote.form.actions"}),
         {"remote.auth:password | radio button | Password [checked]",
          "remote.auth:public-key | radio button | Public key"}},
        {"VNC",
         ConnectionKind::Vnc,
         with({"remote.field:name", "remote.field:host", "remote.field:port", "remote.field:group",
               "remote.form.authentication", "remote.form.actions"}),
         {"remote.auth:password | radio button | Password [checked]"}},
        {"Orvo",
         ConnectionKind::Orvo,
         with({"remote.form.devices", "remote.form.orvo-authentication", "remote.field:name",
               "remote.field:host", "remote.form.actions"}),
         {}},
        {"legacy RDP",
         ConnectionKind::Rdp,
         with({"remote.form.legacy-rdp", "remote.field:name", "remote.field:host",
               "remote.field:port", "remote.field:user", "remote.field:group",
               "remote.form.authentication", "remote.form.actions"}),
         {"remote.auth:password | radio button | Password [checked]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make({}, devices);
        app->handle(msg::NewConnectionForm{});
        app->model.form.kind = c.kind;
        app->model.form.auth = allowed_auth_methods(c.kind).front();
        const AccessNode form = page();
        EXPECT_EQ(form.label, "New connection");
        EXPECT_EQ(ids(form.children), c.children);
        std::vector<std::string> kinds = {"remote.kind:SSH | radio button | SSH",
                                          "remote.kind:VNC | radio button | VNC",
                                          "remote.kind:Orvo | radio button | Orvo device"};
        for (auto& k : kinds) {
            if (k.find(c.name) != std::string::npos && c.kind != ConnectionKind::Rdp) {
                k += " [checked]";
            }
        }
        EXPECT_EQ(lines(need("remote.form.protocol").children), kinds);
        if (!c.options.empty()) {
            EXPECT_EQ(lines(need("remote.form.authentication").children), c.options);
        }
        EXPECT_EQ(need("remote.field:host").label,
                  c.kind == ConnectionKind::Orvo ? "Device node" : "Host name or IP address");
        // Name has focus when the form opens.
        EXPECT_EQ(line(need("remote.field:name")),
                  "remote.field:name | text field | Connection name =  [focused]");
        EXPECT_EQ(lines(need("remote.form.actions").children),
                  (std::vector<std::string>{"remote.form.cancel | button | Cancel",
                                            "remote.form.save | button | Save connection"}));
    }
    // The devices, with the one the host names selected.
    make({}, devices);
    app->handle(msg::NewConnectionForm{});
    app->handle(msg::PickDevice{1});
    EXPECT_EQ(
        lines(need("remote.form.devices").children),
        (std::vector<std::string>{
            "remote.device:0 | list item | Studio = " + devices[0].endpoint_id,
            "remote.device:1 | list item | Lab = " + devices[1].endpoint_id + " [selected]"}));
    EXPECT_EQ(need("remote.device:0").description, "Online");
    EXPECT_EQ(need("remote.device:1").description, "Offline");
    EXPECT_FALSE(has("remote.form.legacy-rdp"));  // only for RDP
}

TEST_F(AccessApp, EditingOffersDeleteAndShowsTheFieldsAndProblems) {
    auto p = profile("Build box", ConnectionKind::Ssh, "build.lan");
    p.user = "ops";
    p.auth = AuthMethod::PublicKey;
    make({p});
    app->handle(msg::EditConnection{p.id});
    const AccessNode form = page();
    EXPECT_EQ(form.label, "Edit connection");
    EXPECT_EQ(need("remote.form.heading").label, "Edit connection");
    EXPECT_EQ(
        lines(need("remote.form.actions").children),
        (std::vector<std::string>{
            "remote.form.cancel | button | Cancel", "remote.form.save | button | Save connection",
            "remote.connection:" + p.id.to_string() + ":delete | button | Delete connection"}));
    EXPECT_EQ(line(need("remote.field:host")),
              "remote.field:host | text field | Host name or IP address = build.lan");
    EXPECT_EQ(line(need("remote.field:port")), "remote.field:port | text field | Port = 22");
    EXPECT_EQ(line(need("remote.field:user")), "remote.field:user | text field | User name = ops");
    EXPECT_EQ(line(need("remote.auth:public-key")),
              "remote.auth:public-key | radio button | Public key [checked]");
    EXPECT_FALSE(has("remote.form.problems"));

    // Problems appear as the form shows them: a left field's, then all after a save attempt.
    app->model.form.name = "";
    app->model.form.port = "0";
    app->model.form.auth = AuthMethod::DeviceIdentity;
    app->handle(msg::FocusField{FieldId::Host});  // leaves Name
    EXPECT_EQ(line(need("remote.form.problems")),
              "remote.form.problems | text | Name is required [live]");
    app->handle(msg::SaveForm{});
    EXPECT_EQ(need("remote.form.problems").label,
              "Name is required. Port must be 1–65535. SSH profiles support password or "
              "public-key authentication.");
}

TEST_F(AccessApp, TheSessionPageFollowsTheStatus) {
    struct Case {
        const char* name;
        ConnectionKind kind;
        std::optional<SessionStatus> status;
        bool fullscreen;
        std::vector<std::string> children;  // after the heading
    };
    const std::string u = "{u}";
    const Case cases[] = {
        {"no session",
         ConnectionKind::Ssh,
         std::nullopt,
         false,
         {"remote.session.status | text | Not connected [live]",
          "remote.session.disconnect | button | Back to list"}},
        {"connecting",
         ConnectionKind::Vnc,
         SessionStatus::connecting(),
         false,
         {"remote.session.status | text | Connecting [live]",
          "remote.session.disconnect | button | Back to list"}},
        {"connected terminal",
         ConnectionKind::Ssh,
         SessionStatus::connected(),
         false,
         {"remote.session.status | text | Connected [live]",
          "remote.session.surface | terminal | Interactive SSH terminal",
          "remote.session.disconnect | button | Disconnect"}},
        {"connected desktop",
         ConnectionKind::Vnc,
         SessionStatus::connected(),
         false,
         {"remote.session.status | text | Connected [live]",
          "remote.session.surface | remote desktop | Interactive remote desktop",
          "remote.session.scale | toggle button | Scale remote desktop to fit [checked]",
          "remote.session.fullscreen | button | Enter fullscreen",
          "remote.session.disconnect | button | Disconnect"}},
        {"connected device in fullscreen",
         ConnectionKind::Orvo,
         SessionStatus::connected(),
         true,
         {"remote.session.status | text | Connected [live]",
          "remote.session.surface | remote desktop | Interactive remote desktop",
          "remote.session.scale | toggle button | Scale remote desktop to fit [checked]",
          "remote.session.fullscreen | button | Exit fullscreen",
          "remote.session.disconnect | button | Disconnect"}},
        {"ended",
         ConnectionKind::Ssh,
         SessionStatus::ended(),
         false,
         {"remote.session.status | text | Session ended [live]",
          "remote.session.disconnect | button | Back to list"}},
        {"unavailable",
         ConnectionKind::Rdp,
         SessionStatus::unavailable("no backend"),
         false,
         {"remote.session.status | text | Not available: no backend [live]",
          "remote.connection:{u}:edit | button | Edit connection",
          "remote.session.disconnect | button | Back to list"}},
        {"failed SSH",
         ConnectionKind::Ssh,
         SessionStatus::failed("connect: refused"),
         false,
         {"remote.session.status | text | Connection failed: connect: refused [live]",
          "remote.connection:{u}:connect | button | Retry connection",
          "remote.session.disconnect | button | Back to list"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p =
            c.kind == ConnectionKind::Orvo ? testing::orvo_profile(3) : profile("Target", c.kind);
        p.name = "Target";
        make({p});
        session(p, c.status);
        app->slot.fullscreen = c.fullscreen;
        const AccessNode s = page();
        EXPECT_EQ(s.label, "Remote session");
        ASSERT_FALSE(s.children.empty());
        EXPECT_EQ(line(s.children[0]), "remote.session.heading | heading | Target");
        std::vector<std::string> expected = c.children;
        for (auto& e : expected) {
            if (const auto at = e.find(u); at != std::string::npos) {
                e.replace(at, u.size(), p.id.to_string());
            }
        }
        EXPECT_EQ(lines({s.children.begin() + 1, s.children.end()}), expected);
        if (c.status && c.status->is<SessionStatus::Connected>()) {
            const AccessNode surface = need("remote.session.surface");
            EXPECT_EQ(surface.description,
                      "Keyboard and pointer input are sent to the remote machine");
            EXPECT_FALSE(surface.bounds);
            EXPECT_FALSE(surface.target);
        }
    }
}

// A real SSH session refused by the host-key check of a key never seen: the card offers to trust
// the key instead of Retry, and the tree still offers to retry, placed nowhere as it is not drawn.
TEST_F(AccessApp, AFailedSshSessionOffersRetryEvenWhenItsCardOffersTheKey) {
    test_support::TempDir dir;
    env.set("REMOTE_SSH_PASSWORD", ssh::testing::kScriptedPassword);
    env.set("REMOTE_SSH_KNOWN_HOSTS", (dir.path() / "known-hosts.json").string());
    ssh::testing::ScriptedSshServer server([](::ssh_session, ssh_channel) {});
    auto p = profile("Lab box", ConnectionKind::Ssh, "127.0.0.1");
    p.port = server.port();
    p.user = "tester";
    make({p});
    EXPECT_TRUE(testing::connect_and_settle(*app, p.id));
    ASSERT_TRUE(app->session_status()->is<SessionStatus::Failed>());
    paint();
    EXPECT_TRUE(first_region(*app, msg::RequestTrustSshHostKey{p.id})) << "the card's key action";
    EXPECT_FALSE(first_region(*app, msg::RequestConnect{p.id}));
    const AccessNode retry = need(connection_node_id(p.id, "connect"));
    EXPECT_EQ(retry.label, "Retry connection");
    EXPECT_FALSE(retry.bounds);
    // Retrying asks first, as the list's Connect does.
    ASSERT_TRUE(act(retry.id, ActionKind::Activate));
    ASSERT_TRUE(app->model.confirmation);
    EXPECT_TRUE(
        std::holds_alternative<PendingConfirmation::Connect>(app->model.confirmation->value));
    app.reset();  // the session's worker goes before its server
}

TEST_F(AccessApp, ASessionWhoseProfileIsGoneStillDescribesItself) {
    auto p = profile("Target", ConnectionKind::Ssh);
    make({p});
    session(p, SessionStatus::connected());
    app->model.profiles.clear();
    EXPECT_EQ(lines(page().children),
              (std::vector<std::string>{
                  "remote.session.heading | heading | Remote session",
                  "remote.session.status | text | Connected [live]",
                  "remote.session.surface | remote desktop | Interactive remote desktop",
                  "remote.session.disconnect | button | Disconnect"}));
}

TEST_F(AccessApp, TheDialogNamesWhatItConfirms) {
    auto p = profile("Build box", ConnectionKind::Ssh);
    const std::string snap = profile_snapshot(p);
    struct Case {
        const char* name;
        PendingConfirmation confirmation;
        bool profile_gone;
        std::string label;
        std::string description;
        std::string confirm;
    };
    const Case cases[] = {
        {"connect",
         {PendingConfirmation::Connect{snap, p.id}},
         false,
         "Connect to Build box?",
         "The target and access are rechecked before a remote session opens.",
         "Connect"},
        {"trust",
         {PendingConfirmation::TrustSshHostKey{snap, p.id, {"ssh-ed25519", "SHA256:abc"}}},
         false,
         "Trust SSH key for Build box?",
         "Verify ssh-ed25519 SHA256:abc out of band. This device-private trust is checked again "
         "before connecting.",
         "Trust key"},
        {"forget",
         {PendingConfirmation::ForgetSshHostKey{snap, p.id}},
         false,
         "Forget SSH key for Build box?",
         "Remove this device-private pin, then reconnect to inspect a replacement key before "
         "trusting it.",
         "Forget key"},
        {"delete",
         {PendingConfirmation::Delete{snap, p.id}},
         false,
         "Delete Build box?",
         "This removes the shared saved profile, not the remote machine.",
         "Delete"},
        {"delete, profile gone",
         {PendingConfirmation::Delete{snap, p.id}},
         true,
         "Delete this saved connection?",
         "This removes the shared saved profile, not the remote machine.",
         "Delete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make({p});
        if (c.profile_gone) {
            app->model.profiles.clear();
        }
        app->model.confirmation = c.confirmation;
        paint();
        const AccessNode root = tree();
        ASSERT_EQ(root.children.size(), 3u);
        const AccessNode& dialog = root.children[2];
        EXPECT_EQ(dialog.role, Role::Dialog);
        EXPECT_TRUE(dialog.id.empty());
        EXPECT_EQ(dialog.label, c.label);
        EXPECT_EQ(dialog.description, c.description);
        EXPECT_TRUE(dialog.states.has(State::Modal));
        EXPECT_TRUE(dialog.states.has(State::Focusable));
        EXPECT_EQ(dialog.bounds, app->chrome.bounds);
        EXPECT_EQ(
            lines(dialog.children),
            (std::vector<std::string>{"remote.confirmation.cancel | button | Cancel",
                                      "remote.confirmation.confirm | button | " + c.confirm}));
        // Drawn in this frame: the dialog's buttons are where they were painted.
        EXPECT_EQ(dialog.children[1].bounds, first_region(*app, msg::Confirm{}));
        EXPECT_TRUE(dialog.children[1].bounds);
    }
}

TEST_F(AccessApp, TheRootAndTheNotice) {
    make({profile("a", ConnectionKind::Ssh)});
    AccessNode root = tree();
    EXPECT_EQ(root.role, Role::Window);
    EXPECT_EQ(root.label, "Remote");
    EXPECT_TRUE(root.id.empty());
    EXPECT_EQ(root.bounds, Rect::from_xywh(0, 0, 1280, 800));
    EXPECT_EQ(root.children.size(), 2u);
    app->model.notice = "Action cancelled. No connection or profile was changed.";
    root = tree();
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(line(root.children[2]),
              "remote.action.notice | text | Action cancelled. No connection or profile was "
              "changed. [live]");
    EXPECT_FALSE(root.children[2].target);
}

// --- where nodes lie ---

// Every target node on several screens lies where the first region with its message was drawn
// (the message its activation sends), or nowhere when none was.
TEST_F(AccessApp, NodesLieWhereTheFirstRegionWithTheirMessageWasDrawn) {
    std::vector<ConnectionProfile> many;
    for (int i = 0; i < 40; ++i) {
        many.push_back(profile("machine " + std::to_string(100 + i), ConnectionKind::Ssh));
    }
    auto vnc = profile("desk", ConnectionKind::Vnc);
    many.push_back(vnc);
    const std::vector<DeviceEntry> devices = {{"Studio", demo_device_endpoint(1), true}};
    struct Case {
        const char* name;
        double width;
        std::function<void(RemoteApp&)> setup;
    };
    const Case cases[] = {
        {"wide list", 1280, [](RemoteApp&) {}},
        {"narrow list", 600, [](RemoteApp&) {}},
        {"form", 1280, [](RemoteApp& a) { a.handle(msg::NewConnectionForm{}); }},
        {"Orvo form", 1280,
         [](RemoteApp& a) {
             a.handle(msg::NewConnectionForm{});
             a.handle(msg::SetKind{ConnectionKind::Orvo});
         }},
        {"connected desktop", 1280,
         [&](RemoteApp& a) {
             a.slot.target = vnc.id;
             a.slot.live = LiveSession{LiveSession::Placeholder{SessionStatus::connected()}};
             a.model.view = AppView{AppView::Session{vnc.id}};
         }},
        {"dialog", 1280, [&](RemoteApp& a) { a.handle(msg::RequestDelete{vnc.id}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(many, devices, c.width, 800);
        c.setup(*app);
        settle();
        std::size_t placed = 0;
        std::size_t unplaced = 0;
        each_node(tree(), [&](const AccessNode& n) {
            if (!n.target) {
                return;
            }
            SCOPED_TRACE(n.id);
            if (app->model.confirmation && !n.id.starts_with("remote.confirmation.")) {
                return;  // under the dialog: answers nothing until it closes
            }
            const auto effect = resolve_access_action(*app, n.id, op(ActionKind::Activate));
            ASSERT_TRUE(effect) << "a published target refuses activation";
            const auto* message = std::get_if<ShellMessage>(&*effect);
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(n.bounds, first_region(*app, *message));
            ++(n.bounds ? placed : unplaced);
        });
        EXPECT_GT(placed, 0u);
        if (std::string_view(c.name).ends_with("list")) {
            EXPECT_GT(unplaced, 0u) << "rows scrolled out of sight have no bounds";
        }
    }
}

TEST_F(AccessApp, BothNewConnectionNodesTakeTheFirstRegion) {
    make({profile("a", ConnectionKind::Ssh)});
    settle();
    std::vector<Rect> drawn;
    for (const auto& r : app->chrome.hit_regions) {
        if (r.message == ShellMessage{msg::NewConnectionForm{}}) {
            drawn.push_back(r.rect);
        }
    }
    ASSERT_EQ(drawn.size(), 2u) << "the header button and the rail button";
    ASSERT_NE(drawn[0], drawn[1]);
    std::vector<AccessNode> nodes;
    each_node(tree(), [&](const AccessNode& n) {
        if (n.id == "remote.connection.new") {
            nodes.push_back(n);
        }
    });
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].label, "Add connection");
    EXPECT_EQ(nodes[1].label, "New connection");
    EXPECT_EQ(nodes[0].bounds, drawn[0]);
    EXPECT_EQ(nodes[1].bounds, drawn[0]);
    // Bound once, by the first node; activating it opens a new form.
    const auto bindings = app->semantic_action_bindings();
    const auto count = std::count_if(bindings.begin(), bindings.end(), [](const auto& b) {
        return b.target == "remote.connection.new";
    });
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(act("remote.connection.new", ActionKind::Activate));
    EXPECT_TRUE(app->model.view.is<AppView::Form>());
}

TEST_F(AccessApp, ElementsNotDrawnInTheLastFrameHaveNoBounds) {
    auto p = profile("a", ConnectionKind::Ssh);
    make({p}, {}, 600, 700);
    settle();
    EXPECT_TRUE(need("remote.nav.toggle").bounds);
    // The pane opens, but the rail has not been drawn yet.
    ASSERT_TRUE(act("remote.nav.toggle", ActionKind::Activate));
    EXPECT_FALSE(need("remote.nav.list").bounds);
    paint();
    EXPECT_TRUE(need("remote.nav.list").bounds);
    // A form opened since the last frame: its fields are known but not placed.
    app->handle(msg::NewConnectionForm{});
    EXPECT_FALSE(need("remote.field:name").bounds);
    EXPECT_FALSE(need("remote.form.save").bounds);
}

// --- actions ---

// The parts of the state an action may change.
struct Snapshot {
    AppView view;
    std::vector<ConnectionProfile> profiles;
    FormState form;
    FormTouch touch;
    std::optional<Uuid> selected;
    std::string search_text;
    std::optional<FieldId> focused_field;
    std::optional<PendingConfirmation> confirmation;
    std::optional<std::string> notice;
    std::vector<std::string> inputs;
    double list_scroll;
    std::optional<bool> nav_open;
    bool scale_to_fit;
    bool fullscreen;
    bool needs_redraw;
    bool operator==(const Snapshot&) const = default;

    static Snapshot of(RemoteApp& a) {
        std::vector<std::string> inputs;
        for (FieldId f : kAllFields) {
            inputs.push_back(a.input(f).text());
        }
        return {a.model.view,          a.model.profiles,
                a.model.form,          a.model.touch,
                a.model.selected,      a.model.search_text,
                a.model.focused_field, a.model.confirmation,
                a.model.notice,        inputs,
                a.chrome.list_scroll,  a.chrome.nav.nav_open,
                a.slot.scale_to_fit,   a.slot.fullscreen,
                a.chrome.needs_redraw};
    }
};

class AccessActions : public AccessApp {
  public:
    void SetUp() override {
        AccessApp::SetUp();
        alpha = profile("alpha", ConnectionKind::Ssh, "alpha.lan");
        beta = profile("beta", ConnectionKind::Vnc, "beta.lan");
        rdp = profile("gamma", ConnectionKind::Rdp, "gamma.lan");
        devices = {{"Studio", demo_device_endpoint(1), true},
                   {"Lab", demo_device_endpoint(2), false}};
    }
    void fresh(double width = 1280) {
        make({alpha, beta, rdp}, devices, width, 800);
        settle();
        app->chrome.needs_redraw = false;
    }
    std::string row(const ConnectionProfile& p, const char* verb) const {
        return connection_node_id(p.id, verb);
    }

    ConnectionProfile alpha, beta, rdp;
    std::vector<DeviceEntry> devices;
};

TEST_F(AccessActions, AcceptedActionsHaveTheEffectOfTheirClick) {
    struct Case {
        const char* name;
        std::function<void(RemoteApp&)> setup;
        std::string target;
        Action action;
        std::function<void(RemoteApp&)> check;
    };
    const auto on_form = [](RemoteApp& a) { a.handle(msg::NewConnectionForm{}); };
    const auto none = [](RemoteApp&) {};
    const Case cases[] = {
        {"focus a field", none, "remote.field:host", op(ActionKind::Focus),
         [](RemoteApp& a) { EXPECT_EQ(a.model.focused_field, FieldId::Host); }},
        {"activate the search", none, "remote.field:search", op(ActionKind::Activate),
         [](RemoteApp& a) { EXPECT_EQ(a.model.focused_field, FieldId::Search); }},
        {"a kind in lower case selects SSH",
         [&](RemoteApp& a) {
             on_form(a);
             a.handle(msg::SetKind{ConnectionKind::Vnc});
         },
         "remote.kind:ssh", op(ActionKind::Activate),
         [](RemoteApp& a) { EXPECT_EQ(a.model.form.kind, ConnectionKind::Ssh); }},
        {"RDP is selectable although not offered", on_form, "remote.kind:RDP",
         op(ActionKind::Toggle),
         [](RemoteApp& a) {
             EXPECT_EQ(a.model.form.kind, ConnectionKind::Rdp);
             EXPECT_EQ(a.model.form.port, "3389");
         }},
        {"Orvo drops the port", on_form, "remote.kind:Orvo", op(ActionKind::Activate),
         [](RemoteApp& a) {
             EXPECT_EQ(a.model.form.kind, ConnectionKind::Orvo);
             EXPECT_EQ(a.model.form.auth, AuthMethod::DeviceIdentity);
             EXPECT_EQ(a.model.form.port, "");
         }},
        {"an allowed method", on_form, "remote.auth:public-key", op(ActionKind::Toggle),
         [](RemoteApp& a) { EXPECT_EQ(a.model.form.auth, AuthMethod::PublicKey); }},
        {"an unknown method name means password",
         [&](RemoteApp& a) {
             on_form(a);
             a.model.form.auth = AuthMethod::PublicKey;
         },
         "remote.auth:kerberos", op(ActionKind::Activate),
         [](RemoteApp& a) { EXPECT_EQ(a.model.form.auth, AuthMethod::Password); }},
        {"pick a device", on_form, "remote.device:1", op(ActionKind::Focus),
         [&](RemoteApp& a) {
             EXPECT_EQ(a.model.form.host, devices[1].endpoint_id);
             EXPECT_EQ(a.model.form.name, "Lab");
             EXPECT_EQ(a.model.form.kind, ConnectionKind::Orvo);
             EXPECT_EQ(a.model.focused_field, FieldId::Name);
         }},
        {"select a row", none, row(beta, "select"), op(ActionKind::Activate),
         [&](RemoteApp& a) { EXPECT_EQ(a.model.selected, beta.id); }},
        {"focus a row selects it", none, row(rdp, "select"), op(ActionKind::Focus),
         [&](RemoteApp& a) { EXPECT_EQ(a.model.selected, rdp.id); }},
        {"mark a favourite", none, row(beta, "favorite"), op(ActionKind::Toggle),
         [&](RemoteApp& a) { EXPECT_TRUE(a.find_profile(beta.id)->favorite); }},
        {"edit", none, row(beta, "edit"), op(ActionKind::Activate),
         [&](RemoteApp& a) {
             EXPECT_EQ(a.model.view, (AppView{AppView::Form{FormMode::editing(beta.id)}}));
             EXPECT_EQ(a.model.form.name, "beta");
         }},
        {"connect asks first", none, row(alpha, "connect"), op(ActionKind::Activate),
         [&](RemoteApp& a) {
             ASSERT_TRUE(a.model.confirmation);
             EXPECT_TRUE(
                 std::holds_alternative<PendingConfirmation::Connect>(a.model.confirmation->value));
         }},
        {"delete asks first", none, row(beta, "delete"), op(ActionKind::Activate),
         [&](RemoteApp& a) {
             ASSERT_TRUE(a.model.confirmation);
             EXPECT_TRUE(
                 std::holds_alternative<PendingConfirmation::Delete>(a.model.confirmation->value));
         }},
        {"connecting a vanished profile says so", none,
         "remote.connection:00000000-0000-4000-8000-000000000000:connect", op(ActionKind::Activate),
         [](RemoteApp& a) {
             EXPECT_EQ(a.model.notice, "That saved connection no longer exists.");
             EXPECT_FALSE(a.model.confirmation);
         }},
        {"open the navigation pane of a narrow window",
         [](RemoteApp& a) {
             a.layout(Rect::from_xywh(0, 0, 600, 800), Point{0, 0});
         },
         "remote.nav.toggle", op(ActionKind::Activate),
         [](RemoteApp& a) { EXPECT_EQ(a.chrome.nav.nav_open, true); }},
        {"show connections", on_form, "remote.nav.list", op(ActionKind::Activate),
         [](RemoteApp& a) { EXPECT_TRUE(a.model.view.is<AppView::List>()); }},
        {"new connection", none, "remote.connection.new", op(ActionKind::Activate),
         [](RemoteApp& a) {
             EXPECT_EQ(a.model.view, (AppView{AppView::Form{FormMode::new_profile()}}));
         }},
        {"cancel the form", on_form, "remote.form.cancel", op(ActionKind::Activate),
         [](RemoteApp& a) { EXPECT_TRUE(a.model.view.is<AppView::List>()); }},
        {"save a valid form",
         [&](RemoteApp& a) {
             on_form(a);
             a.model.form.name = "new box";
             a.model.form.host = "new.lan";
         },
         "remote.form.save", op(ActionKind::Activate),
         [](RemoteApp& a) {
             EXPECT_TRUE(a.model.view.is<AppView::List>());
             EXPECT_EQ(a.model.profiles.size(), 4u);
             EXPECT_EQ(a.find_profile(*a.model.selected)->name, "new box");
         }},
        {"save an invalid form shows its problems", on_form, "remote.form.save",
         op(ActionKind::Activate),
         [](RemoteApp& a) {
             EXPECT_TRUE(a.model.touch.submit_attempted);
             EXPECT_EQ(a.model.profiles.size(), 3u);
         }},
        {"scale", [&](RemoteApp& a) { a.model.view = AppView{AppView::Session{beta.id}}; },
         "remote.session.scale", op(ActionKind::Toggle),
         [](RemoteApp& a) { EXPECT_FALSE(a.slot.scale_to_fit); }},
        {"fullscreen", [&](RemoteApp& a) { a.model.view = AppView{AppView::Session{beta.id}}; },
         "remote.session.fullscreen", op(ActionKind::Activate),
         [](RemoteApp& a) { EXPECT_TRUE(a.slot.fullscreen); }},
        {"disconnect",
         [&](RemoteApp& a) {
             a.slot.target = beta.id;
             a.slot.live = LiveSession{LiveSession::Placeholder{SessionStatus::connected()}};
             a.model.view = AppView{AppView::Session{beta.id}};
         },
         "remote.session.disconnect", op(ActionKind::Activate),
         [](RemoteApp& a) {
             EXPECT_FALSE(a.slot.live);
             EXPECT_TRUE(a.model.view.is<AppView::List>());
         }},
        {"cancel the dialog", [&](RemoteApp& a) { a.handle(msg::RequestDelete{beta.id}); },
         "remote.confirmation.cancel", op(ActionKind::Activate),
         [](RemoteApp& a) {
             EXPECT_FALSE(a.model.confirmation);
             EXPECT_EQ(a.model.notice, notice_text::kCancelled);
         }},
        {"confirm the dialog", [&](RemoteApp& a) { a.handle(msg::RequestDelete{beta.id}); },
         "remote.confirmation.confirm", op(ActionKind::Activate),
         [&](RemoteApp& a) {
             EXPECT_FALSE(a.model.confirmation);
             EXPECT_EQ(a.find_profile(beta.id), nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        c.setup(*app);
        app->chrome.needs_redraw = false;
        EXPECT_TRUE(app->accessibility_action(c.target, c.action));
        c.check(*app);
        EXPECT_TRUE(app->chrome.needs_redraw);
    }
}

TEST_F(AccessActions, RefusedActionsChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(RemoteApp&)> setup;
        std::string target;
        Action action;
    };
    const auto none = [](RemoteApp&) {};
    const auto on_form = [](RemoteApp& a) { a.handle(msg::NewConnectionForm{}); };
    const auto dialog = [&](RemoteApp& a) { a.handle(msg::RequestDelete{beta.id}); };
    const auto vnc_form = [&](RemoteApp& a) { a.handle(msg::EditConnection{beta.id}); };
    const auto hidden_by_search = [&](RemoteApp& a) { a.model.search_text = "alpha"; };
    const Case cases[] = {
        {"an unknown id", none, "remote.bogus", op(ActionKind::Activate)},
        {"an empty id", none, "", op(ActionKind::Activate)},
        {"a node that is no target", none, "remote.list", op(ActionKind::Activate)},
        {"an unknown field", none, "remote.field:password", op(ActionKind::Focus)},
        {"a field does not toggle", none, "remote.field:name", op(ActionKind::Toggle)},
        {"a field does not scroll", none, "remote.field:name", op(ActionKind::ScrollIntoView)},
        {"a kind takes no focus", on_form, "remote.kind:VNC", op(ActionKind::Focus)},
        {"a kind takes no value", on_form, "remote.kind:VNC", op(ActionKind::SetValue, "VNC")},
        {"public key on a VNC form", vnc_form, "remote.auth:public-key", op(ActionKind::Activate)},
        {"device identity on an SSH form", on_form, "remote.auth:device-identity",
         op(ActionKind::Toggle)},
        {"a method takes no focus", on_form, "remote.auth:password", op(ActionKind::Focus)},
        {"a device that is no number", on_form, "remote.device:x1", op(ActionKind::Activate)},
        {"a negative device", on_form, "remote.device:-1", op(ActionKind::Activate)},
        {"a device with a sign", on_form, "remote.device:+1", op(ActionKind::Activate)},
        {"no device index", on_form, "remote.device:", op(ActionKind::Activate)},
        {"a device past the end", on_form, "remote.device:2", op(ActionKind::Activate)},
        {"a device number too large", on_form, "remote.device:99999999999999999999999",
         op(ActionKind::Activate)},
        {"a device does not toggle", on_form, "remote.device:0", op(ActionKind::Toggle)},
        {"an id that does not parse", none, "remote.connection:not-a-uuid:select",
         op(ActionKind::Activate)},
        {"no verb", none, "remote.connection:" + alpha.id.to_string(), op(ActionKind::Activate)},
        {"an unknown verb", none, row(alpha, "launch"), op(ActionKind::Activate)},
        {"a verb in capitals", none, row(alpha, "Edit"), op(ActionKind::Activate)},
        {"edit takes activation only", none, row(alpha, "edit"), op(ActionKind::Focus)},
        {"connect takes activation only", none, row(alpha, "connect"), op(ActionKind::Toggle)},
        {"delete takes activation only", none, row(alpha, "delete"), op(ActionKind::Focus)},
        {"favourite takes no focus", none, row(alpha, "favorite"), op(ActionKind::Focus)},
        {"select does not toggle", none, row(alpha, "select"), op(ActionKind::Toggle)},
        {"revealing a row the search hides", hidden_by_search, row(beta, "select"),
         op(ActionKind::ScrollIntoView)},
        {"selecting a vanished profile", none,
         "remote.connection:00000000-0000-4000-8000-000000000000:select", op(ActionKind::Focus)},
        {"marking a vanished profile", none,
         "remote.connection:00000000-0000-4000-8000-000000000000:favorite", op(ActionKind::Toggle)},
        {"a button does not toggle", none, "remote.nav.list", op(ActionKind::Toggle)},
        {"the navigation toggle of a wide window", none, "remote.nav.toggle",
         op(ActionKind::Activate)},
        {"a button takes no focus", none, "remote.connection.new", op(ActionKind::Focus)},
        {"kinds the shell never takes", none, "remote.connection.new", op(ActionKind::Increment)},
        {"dismiss", none, "remote.nav.toggle", op(ActionKind::Dismiss)},
        {"a menu", none, row(alpha, "select"), op(ActionKind::ShowMenu)},
        {"saving a form nobody sees", none, "remote.form.save", op(ActionKind::Activate)},
        {"the dialog's buttons without a dialog", none, "remote.confirmation.confirm",
         op(ActionKind::Activate)},
        {"saving while a dialog is open",
         [&](RemoteApp& a) {
             on_form(a);
             a.handle(msg::RequestDelete{beta.id});
         },
         "remote.form.save", op(ActionKind::Activate)},
        {"a field while a dialog is open", dialog, "remote.field:name",
         op(ActionKind::SetValue, "x")},
        {"a row while a dialog is open", dialog, row(alpha, "select"), op(ActionKind::Focus)},
        {"the dialog's button takes activation only", dialog, "remote.confirmation.confirm",
         op(ActionKind::Focus)},
        {"scale takes no value", none, "remote.session.scale", op(ActionKind::SetValue, "1")},
        {"a prefix without its colon", none, "remote.field", op(ActionKind::Focus)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        c.setup(*app);
        app->chrome.needs_redraw = false;
        const Snapshot before = Snapshot::of(*app);
        EXPECT_FALSE(app->accessibility_action(c.target, c.action));
        EXPECT_EQ(Snapshot::of(*app), before);
    }
}

TEST_F(AccessActions, SettingAFieldEditsItAsTypingWould) {
    struct Case {
        const char* name;
        std::function<void(RemoteApp&)> setup;
        std::string key;
        std::string value;
        FieldId field;
        std::string expected;
    };
    const auto on_form = [](RemoteApp& a) { a.handle(msg::NewConnectionForm{}); };
    const Case cases[] = {
        {"port keeps its digits", on_form, "port", "8a0b1", FieldId::Port, "801"},
        {"port of no digits", on_form, "port", "abc", FieldId::Port, ""},
        {"name while the list is shown", [](RemoteApp&) {}, "name", "Lab box", FieldId::Name,
         "Lab box"},
        {"host as given, blanks kept", on_form, "host", " h.lan ", FieldId::Host, " h.lan "},
        {"user", on_form, "user", "ops", FieldId::User, "ops"},
        {"group", on_form, "group", "lab", FieldId::Group, "lab"},
        {"line breaks and tabs become blanks", on_form, "name", "a\nb\tc\r\nd", FieldId::Name,
         "a b c d"},
        {"control characters are dropped", on_form, "user", std::string("o\x01p\x7fs"),
         FieldId::User, "ops"},
        {"bytes that are no UTF-8 are replaced", on_form, "group", "lab\xff", FieldId::Group,
         "lab\xef\xbf\xbd"},
        {"port digits after the line is cleaned", on_form, "port", "2\n2", FieldId::Port, "22"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        c.setup(*app);
        const AppView view = app->model.view;
        app->chrome.needs_redraw = false;
        ASSERT_TRUE(act("remote.field:" + c.key, ActionKind::SetValue, c.value));
        EXPECT_EQ(app->model_text(c.field), c.expected);
        EXPECT_EQ(app->input(c.field).text(), c.expected);
        const auto chars = std::count_if(c.expected.begin(), c.expected.end(),
                                         [](char b) { return (b & 0xC0) != 0x80; });
        EXPECT_EQ(app->input(c.field).cursor_pos(), static_cast<std::size_t>(chars))
            << "the caret ends the text";
        EXPECT_EQ(app->model.focused_field, c.field);
        EXPECT_TRUE(app->chrome.needs_redraw);
        EXPECT_EQ(app->model.view, view);
        if (view.is<AppView::Form>()) {
            EXPECT_EQ(need("remote.field:" + c.key).value, c.expected);
            EXPECT_TRUE(need("remote.field:" + c.key).states.has(State::Focused));
        }
    }
}

TEST_F(AccessActions, SettingTheSearchSelectsTheFirstMatchAndScrollsToTheTop) {
    struct Case {
        const char* name;
        std::string search;
        std::optional<std::string> selected;
        bool empty_note;
    };
    const Case cases[] = {
        {"matches one", "gam", "gamma", false},
        {"matches by kind", "vnc", "beta", false},
        {"matches nothing", "zzz", std::nullopt, true},
        {"cleared", "", "alpha", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        app->model.selected = beta.id;
        app->chrome.list_scroll = 40;
        ASSERT_TRUE(act("remote.field:search", ActionKind::SetValue, c.search));
        EXPECT_EQ(app->model.search_text, c.search);
        EXPECT_EQ(app->chrome.list_scroll, 0.0);
        if (c.selected) {
            ASSERT_TRUE(app->model.selected);
            EXPECT_EQ(app->find_profile(*app->model.selected)->name, *c.selected);
        } else {
            EXPECT_FALSE(app->model.selected);
        }
        ASSERT_EQ(has("remote.list.empty"), c.empty_note);
        if (c.empty_note) {
            EXPECT_EQ(need("remote.list.empty").label, "No machines match your search.");
        }
    }
}

TEST_F(AccessActions, ScrollingARowIntoViewSelectsAndRevealsIt) {
    std::vector<ConnectionProfile> many;
    for (int i = 0; i < 30; ++i) {
        many.push_back(profile("machine " + std::to_string(100 + i), ConnectionKind::Ssh));
    }
    make(many);
    settle();
    const auto visible = app->visible_profiles();
    const ConnectionProfile& last = *visible.back();
    EXPECT_FALSE(need(connection_node_id(last.id, "select")).bounds) << "out of sight at first";
    ASSERT_TRUE(act(connection_node_id(last.id, "select"), ActionKind::ScrollIntoView));
    EXPECT_EQ(app->model.selected, last.id);
    EXPECT_EQ(app->chrome.list_scroll, app->chrome.list_scroll_max);
    EXPECT_GT(app->chrome.list_scroll, 0.0);
    paint();
    const auto row = need(connection_node_id(last.id, "select"));
    ASSERT_TRUE(row.bounds);
    EXPECT_TRUE(row.states.has(State::Selected));
    EXPECT_LE(row.bounds->bottom, 800.0);

    // Back to the first row: scrolled up to it.
    ASSERT_TRUE(act(connection_node_id(visible.front()->id, "select"), ActionKind::ScrollIntoView));
    EXPECT_EQ(app->chrome.list_scroll, 0.0);

    // A row the search hides cannot be revealed, but focusing it still selects it.
    app->model.search_text = "machine 10";
    ASSERT_FALSE(act(connection_node_id(last.id, "select"), ActionKind::ScrollIntoView));
    EXPECT_NE(app->model.selected, last.id);
    ASSERT_TRUE(act(connection_node_id(last.id, "select"), ActionKind::Focus));
    EXPECT_EQ(app->model.selected, last.id);
}

TEST_F(AccessActions, DocumentActionsCarryTheCallbacksDocument) {
    fresh();
    register_codecs(*app->action_registry_mut());
    ProfileDocument doc;
    for (const auto& p : app->model.profiles) {
        write_profile(doc, p);
    }
    (void)doc.commit();
    app->document_changed(doc);
    app->set_document_context(&doc);
    ASSERT_TRUE(act(row(beta, "favorite"), ActionKind::Activate));
    app->set_document_context(nullptr);
    bool stored = false;
    for (const auto& p : read_profiles(doc)) {
        if (p.id == beta.id) {
            stored = p.favorite;
        }
    }
    EXPECT_TRUE(stored) << "the favourite reached the document, as a click's does";
}

}  // namespace
}  // namespace remote
