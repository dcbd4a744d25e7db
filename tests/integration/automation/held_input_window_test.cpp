// The real application in a real window, driven through the X server with xdotool: a key held
// down long enough for the server's auto-repeat acts once where acting twice would do more, and
// once the user leaves a live VNC session for the list, the pointer over the list reaches the
// remote desktop (a real Xvnc) no more. What the window shows is read through remote-ctl's
// accessibility tree.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app/remote_app.hpp"
#include "doc/profile_store.hpp"
#include "integration/automation/running_app.hpp"
#include "integration/automation/window_controls.hpp"
#include "integration/rfb/xvnc_server.hpp"
#include "support/env_override.hpp"
#include "support/eventually.hpp"
#include "support/qt_app.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

namespace remote {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvo_ui::Point;

// The line of the accessibility tree that names `id`, or empty.
std::string tree_line(const std::string& tree, const std::string& id) {
    const std::size_t at = tree.find("  " + id + "  ");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = tree.rfind('\n', at) + 1;
    return tree.substr(start, tree.find('\n', at) - start);
}

// The value a tree line shows, or empty.
std::string value_of(const std::string& line) {
    const std::size_t at = line.find("value=\"");
    if (at == std::string::npos) {
        return {};
    }
    return line.substr(at + 7, line.find('"', at + 7) - at - 7);
}

class WindowInput : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::ensure_qt_app();
        ASSERT_TRUE(display.ready());
        ASSERT_EQ(display.run("xdotool version").first, 0) << "xdotool is needed (scripts/deps)";
        env.set("REMOTE_LIVE_SESSIONS", "1");
        env.set("REMOTE_VNC_PASSWORD", std::nullopt);
    }

    // The shared document the application opens, holding `profile`.
    void seed(const ConnectionProfile& profile) {
        auto opened = orvo_ui::persist::open(
            {folders.data / "orvo" / "remote" / "document", dir.path() / "seed-actor", false, {}});
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        auto document = std::move(opened).value();
        write_profile(document->document(), profile);
        ASSERT_TRUE(document->commit().ok());
    }

    // Starts the program in a window at the top-left corner and gives it the keyboard.
    void launch() {
        app.emplace(folders, false, display.name());
        ASSERT_TRUE(app->ready()) << "the application did not start on " << display.name();
        const auto [found, out] =
            display.run("xdotool search --sync --onlyvisible --pid " + std::to_string(app->pid()));
        ASSERT_EQ(found, 0) << out;
        window = out.substr(0, out.find('\n'));
        xdo("windowmove --sync " + window + " 0 0");
        xdo("mousemove --sync --window " + window + " 20 700");  // over the rail, clear of controls
        xdo("windowfocus --sync " + window);
    }

    void xdo(const std::string& args) {
        const auto [status, out] = display.run("xdotool " + args);
        EXPECT_EQ(status, 0) << "xdotool " << args << ": " << out;
    }
    void move_to(Point p) {
        xdo("mousemove --sync --window " + window + " " + std::to_string(static_cast<int>(p.x)) +
            " " + std::to_string(static_cast<int>(p.y)));
    }
    void click_at(Point p) {
        move_to(p);
        xdo("click 1");
    }
    // Holds a key down for `held` and lets it go.
    void hold(const std::string& key, std::chrono::milliseconds held) {
        xdo("keydown " + key);
        std::this_thread::sleep_for(held);
        xdo("keyup " + key);
    }
    std::string tree() const { return app->ctl({"tree"}).second; }
    // Waits until the tree satisfies `is`; the last tree read.
    template <class Is>
    std::string wait_for_tree(Is&& is, std::chrono::seconds limit = 15s) {
        std::string seen;
        test_support::eventually(
            [&] {
                seen = tree();
                return is(seen);
            },
            limit, 100ms);
        return seen;
    }

    // The centre of the control whose message is `m` in the mirror's state.
    static std::optional<Point> control_at(RemoteApp& mirror, const ShellMessage& m) {
        mirror.set_reduce_motion(true);
        return testing::control_centre(mirror, [&](const ShellMessage& r) { return r == m; });
    }

    test_support::TempDir dir{"remote-window-input"};
    test_support::XvfbDisplay display{1400, 900};
    testing::Folders folders{dir.path() / "data", dir.path() / "state", dir.path() / "run"};
    test_support::EnvOverride env;
    std::optional<testing::RunningApp> app;
    std::string window;
};

TEST_F(WindowInput, HeldEnterOnARowAsksOnceAndNeverConfirms) {
    // The server repeats a held key 25 times a second after 250 ms, as desktops do.
    const auto [rc, out] = display.run("xset r rate 250 25");
    ASSERT_EQ(rc, 0) << "xset: " << out;
    ASSERT_NE(display.run("xset q").second.find("auto repeat:  on"), std::string::npos)
        << display.run("xset q").second;
    ConnectionProfile p;
    p.id = Uuid::random_v4();
    p.name = "Held";
    p.kind = ConnectionKind::Ssh;
    p.host = "127.0.0.1";
    p.port = 1;  // a confirmed connect would fail at once and show the session view
    p.user = "ann";
    p.auth = AuthMethod::Password;
    seed(p);
    launch();
    ASSERT_FALSE(HasFatalFailure());

    // The repeat really happens: a letter held in the search field types itself many times.
    xdo("key --delay 80 slash");
    hold("h", 1200ms);
    const std::string typed = wait_for_tree([](const std::string& t) {
        return value_of(tree_line(t, "remote.field:search")).size() >= 5;
    });
    const std::string search = value_of(tree_line(typed, "remote.field:search"));
    ASSERT_GE(search.size(), 5U) << "the held key did not repeat:\n" << typed;
    EXPECT_EQ(search, std::string(search.size(), 'h'));

    // Escape clears the search; Enter held on the selected row asks once, and stays asking.
    xdo("key --delay 80 Escape");
    wait_for_tree(
        [](const std::string& t) { return value_of(tree_line(t, "remote.field:search")).empty(); });
    hold("Return", 1500ms);
    std::this_thread::sleep_for(500ms);  // anything the repeats would start has happened
    const std::string after = tree();
    EXPECT_FALSE(tree_line(after, "remote.confirmation.confirm").empty()) << "the dialog is gone:\n"
                                                                          << after;
    EXPECT_TRUE(tree_line(after, "remote.session.heading").empty())
        << "the repeats confirmed the connection:\n"
        << after;

    // The next real press confirms it.
    xdo("key --delay 80 Return");
    const std::string session = wait_for_tree(
        [](const std::string& t) { return !tree_line(t, "remote.session.heading").empty(); });
    EXPECT_FALSE(tree_line(session, "remote.session.heading").empty()) << session;
    EXPECT_TRUE(app->alive());
}

TEST_F(WindowInput, LeavingAVncSessionForTheListKeepsThePointerFromTheDesktop) {
    constexpr int kFbWidth = 640;
    constexpr int kFbHeight = 400;
    rfb::testing::XvncServer server{"None", "", kFbWidth, kFbHeight};
    ASSERT_TRUE(server.ready());
    ConnectionProfile p;
    p.id = Uuid::random_v4();
    p.name = "Desktop";
    p.kind = ConnectionKind::Vnc;
    p.host = "127.0.0.1";
    p.port = server.port();
    p.auth = AuthMethod::Password;
    seed(p);
    launch();
    ASSERT_FALSE(HasFatalFailure());

    // Enter asks, Enter confirms; the desktop is drawn fit-scaled into the 1216 × 752 content
    // area right of the rail and below the header: scale 1.88, from x = 70.4 and y = 48.
    xdo("key --delay 120 Return Return");
    const std::string shown = wait_for_tree(
        [](const std::string& t) { return !tree_line(t, "remote.session.surface").empty(); }, 30s);
    ASSERT_FALSE(tree_line(shown, "remote.session.surface").empty()) << shown;
    const auto on_desktop = [](Point at) {
        return std::pair{static_cast<int>((at.x - 70.4) / 1.88),
                         static_cast<int>((at.y - 48.0) / 1.88)};
    };
    const Point inside{300, 300};
    std::optional<std::pair<int, int>> seen;
    ASSERT_TRUE(test_support::eventually(
        [&] {
            move_to(Point{inside.x + 1, inside.y});
            move_to(inside);
            seen = server.pointer();
            return seen == on_desktop(inside);
        },
        20s, 200ms))
        << "the desktop's pointer did not follow the window's";

    // The rail's Connections entry leaves the session running and shows the list.
    RemoteApp session_mirror({p}, {});
    session_mirror.show_view(AppView{AppView::Session{p.id}});
    const auto rail = control_at(session_mirror, msg::ShowConnections{});
    ASSERT_TRUE(rail);
    click_at(*rail);
    wait_for_tree([](const std::string& t) { return !tree_line(t, "remote.list").empty(); });

    // Over the old picture: motion, and a click on the row's Edit, which opens the form.
    RemoteApp list_mirror({p}, {});
    const auto edit = control_at(list_mirror, msg::EditConnection{p.id});
    ASSERT_TRUE(edit);
    ASSERT_NE(on_desktop(*edit), on_desktop(inside));
    move_to(Point{640, 500});
    click_at(*edit);
    const std::string form = wait_for_tree(
        [](const std::string& t) { return !tree_line(t, "remote.form.save").empty(); });
    EXPECT_FALSE(tree_line(form, "remote.form.save").empty()) << "the click opened no form";
    std::this_thread::sleep_for(500ms);  // time for anything sent to reach the server
    EXPECT_EQ(server.pointer(), on_desktop(inside))
        << "the pointer over the list moved the remote desktop's pointer";
    EXPECT_TRUE(app->alive());
}

}  // namespace
}  // namespace remote
