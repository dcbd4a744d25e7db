#pragma once
// A fixture for tests that drive the real application in a real X window with xdotool, as a
// user would: its own Xvfb display without a window manager (the window goes where it asks),
// its own data, state and runtime folders, a shared document seeded with profiles, and the
// program started, found by its process id and stopped again by it.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/remote_app.hpp"
#include "doc/profile_store.hpp"
#include "platform.hpp"
#include "support/env_override.hpp"
#include "support/process.hpp"
#include "support/qt_app.hpp"
#include "support/read_file.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

namespace remote::testing {

using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Starts `command` on `x` with DISPLAY and the xcb platform set and `env` applied (none unsets a
// variable); its output goes to `log`. The window's id, or empty (with a failure added).
inline std::string launch_window(const test_support::XvfbDisplay& x,
                                 const std::vector<std::string>& command, const EnvChanges& env,
                                 const std::string& log, pid_t& pid) {
    using namespace std::chrono_literals;
    {
        test_support::EnvOverride child;
        child.set("DISPLAY", x.name());
        child.set("QT_QPA_PLATFORM", "xcb");
        for (const auto& [name, value] : env) {
            child.set(name.c_str(), value);
        }
        pid = test_support::spawn_process(command, log);
    }
    if (pid <= 0) {
        ADD_FAILURE() << "cannot start " << command.front();
        return {};
    }
    std::string window;
    const bool shown = test_support::wait_until_ready(
        pid,
        [&] {
            const auto [rc, out] =
                x.run("xdotool search --onlyvisible --pid " + std::to_string(pid));
            window = rc == 0 ? out.substr(0, out.find('\n')) : std::string();
            return !window.empty();
        },
        30s, 100ms);
    if (!shown) {
        ADD_FAILURE() << "no window:\n" << test_support::read_file(log);
        return {};
    }
    x.run("xdotool windowmove " + window + " 0 0");
    x.run("xdotool windowfocus " + window);
    std::this_thread::sleep_for(300ms);
    return window;
}

// One frame of `app` painted offscreen at width × height: what a window of that size shows for
// the same state (the tests' mirror of the real program).
inline QImage paint_offscreen(RemoteApp& app, orvo_ui::text_render::TextRenderer& text, int width,
                              int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    orvo_ui::Canvas canvas(painter);
    orvo_ui::Frame frame{canvas, text, Clock::now()};
    app.paint(frame);
    painter.end();
    return image;
}

// Where the last frame of `app` put the first control that sends a `Message`.
template <class Message>
std::optional<orvo_ui::Rect> region_of(const RemoteApp& app) {
    for (const auto& r : app.chrome.hit_regions)
        if (std::holds_alternative<Message>(r.message))
            return r.rect;
    return std::nullopt;
}

class AppWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::ensure_qt_app();
        ASSERT_TRUE(x.ready());
        for (const std::filesystem::path& d : {data, state, runtime}) {
            std::filesystem::create_directories(d);
            std::filesystem::permissions(d, std::filesystem::perms::owner_all);
        }
    }
    void TearDown() override {
        if (pid > 0)
            test_support::stop_process(pid);
    }

    std::filesystem::path document_folder() const { return data / "orvo" / "remote" / "document"; }

    // The shared document the application opens, holding `profiles`.
    void seed_document(const std::vector<ConnectionProfile>& profiles) {
        auto opened =
            orvo_ui::persist::open({document_folder(), scratch.path() / "seed-actor", false, {}});
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        auto document = std::move(opened).value();
        for (const auto& p : profiles)
            write_profile(document->document(), p);
        ASSERT_TRUE(document->commit().ok());
    }

    // Starts the real program with `args` in a window at the top-left corner of the display;
    // its trust file and sample mode are its own, whatever this process uses.
    void launch(const std::vector<std::string>& args = {}) {
        std::vector<std::string> command{REMOTE_BINARY};
        command.insert(command.end(), args.begin(), args.end());
        window = launch_window(x, command,
                               {{"XDG_DATA_HOME", data.string()},
                                {"XDG_STATE_HOME", state.string()},
                                {"XDG_RUNTIME_DIR", runtime.string()},
                                {"REMOTE_SSH_KNOWN_HOSTS", std::nullopt},
                                {"ORVO_REMOTE_SAMPLE", std::nullopt}},
                               (scratch.path() / "app.log").string(), pid);
        ASSERT_FALSE(window.empty());
    }

    void xdo(const std::string& args) {
        const auto [rc, out] = x.run("xdotool " + args);
        EXPECT_EQ(rc, 0) << "xdotool " << args << ": " << out;
    }
    void move(orvo_ui::Point at) {
        xdo("mousemove --sync " + std::to_string(static_cast<int>(at.x)) + " " +
            std::to_string(static_cast<int>(at.y)));
    }
    void click(orvo_ui::Point at) {
        move(at);
        xdo("click 1");
    }
    void key(const std::string& name) { xdo("key --clearmodifiers " + name); }

    test_support::XvfbDisplay x{1400, 900};
    test_support::TempDir scratch{"remote-window-it"};
    std::filesystem::path data = scratch.path() / "data";
    std::filesystem::path state = scratch.path() / "state";
    std::filesystem::path runtime = scratch.path() / "runtime";
    pid_t pid = -1;
    std::string window;
};

}  // namespace remote::testing
