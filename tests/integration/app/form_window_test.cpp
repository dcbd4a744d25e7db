// The real application in a short real X window (1280×480), driven with xdotool as a user
// would: the edit form is taller than the window, so the wheel scrolls it until its footer
// shows, and Save (after an edit) and Delete (after the dialog's Enter) reach the saved
// connections on disk.
//
// Where to click comes from the same application code painting the same state offscreen in
// this process (a mirror); what counts is what the shared document holds afterwards.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <string>
#include <thread>

#include "app/remote_app.hpp"
#include "integration/app/app_window.hpp"
#include "support/env_override.hpp"
#include "support/eventually.hpp"

namespace remote {
namespace {

using namespace std::chrono_literals;
using orvo_ui::Point;
using orvo_ui::Rect;
using test_support::eventually;

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 480;

Point centre(Rect r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class FormWindowTest : public testing::AppWindowTest {
  protected:
    void SetUp() override {
        AppWindowTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        text.emplace();
        profile.id = Uuid::random_v4();
        profile.name = "Lab box";
        profile.kind = ConnectionKind::Ssh;
        profile.host = "10.0.0.31";
        profile.port = 22;
        profile.user = "ann";
        profile.group = "lab";
        env.set("REMOTE_LIVE_SESSIONS", std::nullopt);
    }

    // The saved connections as another reader of the shared folder sees them now.
    std::vector<ConnectionProfile> saved() {
        auto opened = orvo_ui::persist::open(
            {document_folder(), scratch.path() / ("reader-" + std::to_string(++reads)), false,
             [](const std::string&) {}});
        if (!opened.ok())
            return {};
        return read_profiles(std::move(opened).value()->document());
    }

    // A click that the window has handled before the next step.
    void click_and_wait(Point at) {
        click(at);
        std::this_thread::sleep_for(300ms);
    }
    // Wheel notches down over `at` (X button 5), enough to reach the form's end.
    void wheel_down(Point at, int notches) {
        move(at);
        xdo("click --repeat " + std::to_string(notches) + " --delay 30 5");
        std::this_thread::sleep_for(300ms);
    }
    void key_and_wait(const std::string& name) {
        key(name);
        std::this_thread::sleep_for(200ms);
    }

    // The mirror: the same code with the same profile, laid out at the window's size.
    void mirror_make(std::vector<ConnectionProfile> profiles) {
        mirror = std::make_unique<RemoteApp>(std::move(profiles), std::vector<DeviceEntry>{});
        mirror->set_reduce_motion(true);
        mirror->layout(Rect::from_xywh(0, 0, kWindowWidth, kWindowHeight), Point{0, 0});
        mirror_paint();
    }
    void mirror_paint() { testing::paint_offscreen(*mirror, *text, kWindowWidth, kWindowHeight); }
    // The mirror's form scrolled to its end, as the wheel leaves the window's.
    void mirror_scroll_to_end() {
        mirror->input_event(
            orvo_ui::WheelEvent{{640, 240}, orvo_ui::WheelEvent::Unit::Lines, 0, -100, 1, {}});
        mirror_paint();
    }
    template <class Message>
    std::optional<Rect> mirror_region() const {
        return testing::region_of<Message>(*mirror);
    }

    test_support::EnvOverride env;
    std::optional<orvo_ui::text_render::TextRenderer> text;
    ConnectionProfile profile;
    std::unique_ptr<RemoteApp> mirror;
    int reads = 0;
};

TEST_F(FormWindowTest, TheWheelScrollsTheFormToSaveAndToDelete) {
    seed_document({profile});
    launch({"--size", std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight)});
    ASSERT_FALSE(HasFatalFailure());

    // Edit on the row opens the form; its footer lies below the window's bottom.
    mirror_make({profile});
    const auto edit = mirror_region<msg::EditConnection>();
    ASSERT_TRUE(edit);
    click_and_wait(centre(*edit));
    mirror->handle(msg::EditConnection{profile.id});
    mirror_paint();
    ASSERT_GT(mirror->chrome.form_scroll_max, 0.0) << "the form fits; nothing to scroll";
    const auto cut = mirror_region<msg::RequestDelete>();
    EXPECT_TRUE(!cut || cut->height() < 40) << "the footer is already whole in view";

    // Typing goes to the focused name; the wheel brings Save into view; Save stores the edit.
    key_and_wait("End");
    xdo("type --delay 40 ' two'");
    wheel_down(Point{640, 240}, 12);
    mirror_scroll_to_end();
    const auto save = mirror_region<msg::SaveForm>();
    ASSERT_TRUE(save);
    EXPECT_LE(save->bottom, kWindowHeight);
    click_and_wait(centre(*save));
    std::vector<ConnectionProfile> now;
    EXPECT_TRUE(eventually(
        [&] {
            now = saved();
            return now.size() == 1 && now[0].name == "Lab box two";
        },
        20s, 200ms))
        << "the edit did not reach the saved connections: "
        << (now.empty() ? std::string("(none)") : now[0].name);

    // Again into the form, down to Delete; the dialog's Enter deletes it.
    profile.name = "Lab box two";
    mirror_make({profile});
    click_and_wait(centre(*mirror_region<msg::EditConnection>()));
    mirror->handle(msg::EditConnection{profile.id});
    mirror_paint();
    wheel_down(Point{640, 240}, 12);
    mirror_scroll_to_end();
    const auto del = mirror_region<msg::RequestDelete>();
    ASSERT_TRUE(del);
    EXPECT_LE(del->bottom, kWindowHeight);
    click_and_wait(centre(*del));
    key_and_wait("Return");
    EXPECT_TRUE(eventually([&] { return saved().empty(); }, 20s, 200ms))
        << "the profile is still saved after Delete and Enter";
}

}  // namespace
}  // namespace remote
