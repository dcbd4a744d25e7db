// The real application in a real window on a private X display, driven with xdotool as a user
// would: keys and clicks go through the X server, the window system and the launcher's input
// path. What it saved is read back through remote-ctl.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/list_model.hpp"
#include "app/remote_app.hpp"
#include "doc/profile_store.hpp"
#include "integration/automation/running_app.hpp"
#include "integration/automation/window_controls.hpp"
#include "scenes/sample_data.hpp"
#include "support/eventually.hpp"
#include "support/qt_app.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvo_ui::Point;

using remote::testing::kWindowHeight;
using remote::testing::kWindowWidth;

// Polls remote-ctl's resource listing until it contains `part`.
std::string wait_for_listing(const remote::testing::RunningApp& app, const std::string& part) {
    std::string listing;
    test_support::eventually(
        [&] {
            listing = app.ctl({"resources"}).second;
            return listing.find(part) != std::string::npos;
        },
        15s, 100ms);
    return listing;
}

// The profile with this id as another replica of the shared folder reads it.
std::optional<remote::ConnectionProfile> stored(const remote::testing::Folders& folders,
                                                const fs::path& reader, const remote::Uuid& id) {
    orvo_ui::persist::OpenOptions options;
    options.folder = folders.data / "orvo" / "remote" / "document";
    options.actor_file = reader / "actor";
    options.watch = false;
    auto opened = orvo_ui::persist::open(options);
    EXPECT_TRUE(opened.ok()) << opened.error().message;
    if (!opened.ok()) {
        return std::nullopt;
    }
    for (const auto& p : remote::read_profiles(opened.value()->document())) {
        if (p.id == id) {
            return p;
        }
    }
    return std::nullopt;
}

TEST(DesktopForm, KeyboardAndPointerCreateAConnectionAndMarkItAFavourite) {
    test_support::ensure_qt_app();
    test_support::TempDir dir("rd");
    test_support::XvfbDisplay display(1600, 1000);
    ASSERT_TRUE(display.ready());
    ASSERT_EQ(display.run("xdotool version").first, 0) << "xdotool is needed (scripts/deps)";

    const remote::testing::Folders folders{dir.path() / "data", dir.path() / "state",
                                           dir.path() / "run"};
    remote::testing::RunningApp app(folders, false, display.name());
    ASSERT_TRUE(app.ready()) << "the application did not start on " << display.name();

    // The window: found by the application's process, focused, and of the default size.
    const auto [found, window_out] =
        display.run("xdotool search --sync --onlyvisible --pid " + std::to_string(app.pid()));
    ASSERT_EQ(found, 0) << window_out;
    const std::string window = window_out.substr(0, window_out.find('\n'));
    const auto geometry = display.run("xdotool getwindowgeometry " + window).second;
    ASSERT_NE(geometry.find("Geometry: " + std::to_string(kWindowWidth) + "x" +
                            std::to_string(kWindowHeight)),
              std::string::npos)
        << geometry;
    const auto xdo = [&](const std::string& args) {
        const auto [status, out] = display.run("xdotool " + args);
        EXPECT_EQ(status, 0) << "xdotool " << args << ": " << out;
    };
    const auto click_at = [&](Point p) {
        xdo("mousemove --sync --window " + window + " " + std::to_string(static_cast<int>(p.x)) +
            " " + std::to_string(static_cast<int>(p.y)));
        xdo("click 1");
    };
    xdo("mousemove --sync --window " + window + " 20 700");  // over the rail, clear of controls
    xdo("windowfocus --sync " + window);

    // Ctrl+N, a name, Tab, a host, Tab to the port, "8a0b1", then a click on Save.
    xdo("key --delay 60 ctrl+n");
    xdo("type --delay 60 'Lab box'");
    xdo("key --delay 60 Tab");
    xdo("type --delay 60 lab.example");
    xdo("key --delay 60 Tab");
    xdo("type --delay 60 8a0b1");
    remote::RemoteApp form({}, {});
    form.handle(remote::msg::NewConnectionForm{});
    const auto save = remote::testing::control_centre(form, [](const remote::ShellMessage& m) {
        return std::holds_alternative<remote::msg::SaveForm>(m);
    });
    ASSERT_TRUE(save);
    std::this_thread::sleep_for(300ms);  // the typed keys reach the window before the click
    click_at(*save);

    const std::string listing = wait_for_listing(app, "Lab box");
    const std::string id = remote::testing::resource_id(listing, "Lab box");
    ASSERT_FALSE(id.empty()) << listing;
    EXPECT_EQ(listing.find("Remove from favourites"), std::string::npos) << listing;
    const auto uuid = remote::Uuid::parse(id.substr(id.find(':') + 1));
    ASSERT_TRUE(uuid) << id;
    const auto saved = stored(folders, dir.path() / "reader-1", *uuid);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, "Lab box");
    EXPECT_EQ(saved->host, "lab.example");
    EXPECT_EQ(saved->port, 801);
    EXPECT_EQ(saved->kind, remote::ConnectionKind::Ssh);
    EXPECT_FALSE(saved->favorite);

    // The star of the new row: the only row, selected, as the window shows it now.
    remote::ConnectionProfile row;
    row.id = *uuid;
    row.name = "Lab box";
    row.host = "lab.example";
    row.port = 801;
    remote::RemoteApp list({row}, {});
    const auto star = remote::testing::control_centre(list, [](const remote::ShellMessage& m) {
        return std::holds_alternative<remote::msg::ToggleFavorite>(m);
    });
    ASSERT_TRUE(star);
    click_at(*star);
    const std::string after = wait_for_listing(app, "Remove from favourites");
    EXPECT_NE(after.find("Remove from favourites"), std::string::npos) << after;
    const auto marked = stored(folders, dir.path() / "reader-2", *uuid);
    ASSERT_TRUE(marked);
    EXPECT_TRUE(marked->favorite);
    EXPECT_EQ(marked->port, 801);
    EXPECT_TRUE(app.alive());
}

}  // namespace

namespace {

using namespace std::chrono_literals;

// The names of the selected list rows in a tree listing.
std::vector<std::string> selected_rows(const std::string& tree) {
    std::vector<std::string> names;
    for (const auto& row : remote::testing::lines_with(tree, "list item  remote.connection:")) {
        if (row.find("selected]") == std::string::npos)
            continue;
        const std::size_t open = row.find(":select  \"");
        const std::size_t start = open + std::string(":select  \"").size();
        names.push_back(
            open == std::string::npos ? row : row.substr(start, row.find(',', start) - start));
    }
    return names;
}

// Keys typed into the search of the sample list in a real window: the row Enter acts on is the
// selected row the search shows, never one it hides.
TEST(DesktopList, EnterAfterASearchActsOnTheShownSelection) {
    test_support::ensure_qt_app();
    test_support::XvfbDisplay display(1600, 1000);
    ASSERT_TRUE(display.ready());
    ASSERT_EQ(display.run("xdotool version").first, 0) << "xdotool is needed (scripts/deps)";
    // The rows point into the profiles, which must outlive them.
    const auto profiles = remote::sample_profiles();
    const auto shown = remote::visible_list(profiles, "e");
    ASSERT_GE(shown.size(), 3u);
    struct Case {
        const char* name;
        std::vector<std::string> xdotool;  // after "/" focused the search
        std::string selected;
    };
    const Case cases[] = {
        {"a query hiding the selection selects its first match",
         {"type --delay 80 gate"},
         "Edge Gateway"},
        {"Down walks the shown rows while the field has focus",
         {"type --delay 80 e", "key --delay 80 Down Down"},
         shown[2]->name},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir dir("rl");
        const remote::testing::Folders folders{dir.path() / "data", dir.path() / "state",
                                               dir.path() / "run"};
        remote::testing::RunningApp app(folders, true, display.name());
        ASSERT_TRUE(app.ready()) << "the application did not start on " << display.name();
        const auto [found, window_out] =
            display.run("xdotool search --sync --onlyvisible --pid " + std::to_string(app.pid()));
        ASSERT_EQ(found, 0) << window_out;
        const std::string window = window_out.substr(0, window_out.find('\n'));
        const auto xdo = [&](const std::string& args) {
            const auto [status, out] = display.run("xdotool " + args);
            EXPECT_EQ(status, 0) << "xdotool " << args << ": " << out;
        };
        xdo("mousemove --sync --window " + window + " 20 700");  // over the rail, clear of rows
        xdo("windowfocus --sync " + window);
        EXPECT_EQ(selected_rows(app.ctl({"tree"}).second), std::vector<std::string>{"Build Box"});

        xdo("key --delay 80 slash");
        for (const auto& args : c.xdotool)
            xdo(args);
        std::string tree;
        EXPECT_TRUE(test_support::eventually(
            [&] {
                tree = app.ctl({"tree"}).second;
                return selected_rows(tree) == std::vector<std::string>{c.selected};
            },
            10s, 100ms))
            << tree;

        xdo("key --delay 80 Return");
        // Enter opens the connect dialog, or at once the session view of a profile that cannot
        // connect here: either names the row.
        EXPECT_TRUE(test_support::eventually(
            [&] {
                tree = app.ctl({"tree"}).second;
                return tree.find("\"Connect to " + c.selected + "?\"") != std::string::npos ||
                       !remote::testing::lines_with(
                            tree, "remote.session.heading  \"" + c.selected + "\"")
                            .empty();
            },
            10s, 100ms))
            << tree;
        EXPECT_EQ(tree.find("Connect to Build Box?"), std::string::npos) << tree;
        EXPECT_TRUE(
            remote::testing::lines_with(tree, "remote.session.heading  \"Build Box\"").empty())
            << tree;
        EXPECT_TRUE(app.alive());
    }
}

}  // namespace
