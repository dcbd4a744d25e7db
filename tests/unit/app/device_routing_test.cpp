// A connected device session through the application object: stream events, the records the
// framework takes, and keys and pointer events reaching the device before the shell.

#include <gtest/gtest.h>

#include "app/remote_app.hpp"
#include "app/session_texts.hpp"
#include "profile/endpoint_id.hpp"
#include "runtime/callstream/stream_host.hpp"
#include "support/qt_app.hpp"
#include "support/workers_gone.hpp"
#include "unit/app/orvo_profile.hpp"

namespace remote {
namespace {

class DeviceAppTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test_support::ensure_qt_app(); }

    void SetUp() override {
        DeviceSession session = std::move(channels.session);
        session.status = SessionStatus::connected();
        session.surface_size = device::SurfaceSize{100, 100};
        app.slot.live = LiveSession{LiveSession::Device{std::move(session)}};
        app.model.view = AppView{AppView::List{}};
        app.slot.surface_rect = orvo_ui::Rect{0, 0, 100, 100};
        app.clear_redraw();
    }

    std::vector<DeviceInput> sent() {
        std::vector<DeviceInput> out;
        for (auto& effect : app.device_streams()->take_device_effects()) {
            out.push_back(std::get<DeviceEffect::StreamInput>(effect.value).input);
        }
        return out;
    }

    static orvo_ui::KeyEvent key(const char* code, const char* character, bool ctrl = false) {
        orvo_ui::KeyEvent k;
        k.code = code;
        k.character = character;
        k.modifiers.ctrl = ctrl;
        return k;
    }

    RemoteApp app{{}, {}};
    device::DeviceChannels channels = device::make_device_channels(3);
};

TEST_F(DeviceAppTest, OnlyEventsOfTheCurrentStreamChangeTheSessionAndRedraw) {
    app.device_streams()->deliver_stream_event(
        DeviceStreamEvent{2, DeviceStreamEvent::Ended{EndReason{EndReason::TargetRevoked{}}}});
    EXPECT_FALSE(app.needs_redraw());
    EXPECT_EQ(app.session_status(), SessionStatus::connected());

    app.device_streams()->deliver_stream_event(
        DeviceStreamEvent{3, DeviceStreamEvent::Ended{EndReason{EndReason::TargetRevoked{}}}});
    EXPECT_TRUE(app.needs_redraw());
    EXPECT_EQ(app.session_status(), SessionStatus::failed("Target revoked workspace control"));
}

TEST_F(DeviceAppTest, KeysReachTheDeviceFirstInItsViewOnly) {
    struct Case {
        const char* name;
        orvo_ui::KeyEvent event;
        bool session_view;
        bool confirmation;
        std::vector<DeviceInput> records;
    };
    const DeviceInput w_down{DeviceInput::Key{true, 17, 0}};
    const std::vector<Case> cases = {
        {"letter_in_the_session_view", key("KeyW", "w"), true, false, {w_down}},
        {"ctrl_w_goes_to_the_device_not_to_disconnect",
         key("KeyW", "w", true),
         true,
         false,
         {w_down}},
        {"a_confirmation_keeps_keys_from_the_device", key("KeyW", "w"), true, true, {}},
        {"letter_in_the_list_view_stays_with_the_shell", key("KeyW", "w"), false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.model.view = c.session_view ? AppView{AppView::Session{Uuid::random_v4()}}
                                        : AppView{AppView::List{}};
        if (c.confirmation) {
            app.model.confirmation =
                PendingConfirmation{PendingConfirmation::Connect{"snapshot", Uuid::random_v4()}};
        } else {
            app.model.confirmation.reset();
        }
        app.input_event(orvo_ui::InputEvent{c.event});
        EXPECT_EQ(sent(), c.records);
        EXPECT_TRUE(app.slot.live.has_value());
    }
}

// Leaving the device's view lets go of what it holds down, and from then on the form, the search
// and the pointer over the old picture are the shell's alone.
TEST_F(DeviceAppTest, LeavingItsViewLetsHeldKeysAndButtonsGoAndKeepsLaterInput) {
    app.model.view = AppView{AppView::Session{Uuid::random_v4()}};
    const orvo_ui::Point rail{32, 232};
    app.chrome.hit_regions = {{orvo_ui::Rect{0, 200, 64, 264}, msg::ShowConnections{}}};
    app.input_event(orvo_ui::InputEvent{key("KeyA", "a")});
    app.input_event(orvo_ui::InputEvent{
        orvo_ui::PointerButtonEvent{{50, 50}, orvo_ui::PointerButton::Right, true, {}}});
    ASSERT_EQ(sent().size(), 3U);

    for (bool pressed : {true, false}) {
        app.input_event(orvo_ui::InputEvent{
            orvo_ui::PointerButtonEvent{rail, orvo_ui::PointerButton::Left, pressed, {}}});
    }
    ASSERT_TRUE(app.model.view.is<AppView::List>());
    EXPECT_EQ(sent(),
              (std::vector<DeviceInput>{DeviceInput{DeviceInput::PointerButton{false, 0x111}},
                                        DeviceInput{DeviceInput::Key{false, 30, 0}}}));
    EXPECT_FALSE(app.slot.surface_rect.has_value());

    // The releases themselves, a click over the old picture and a new connection typed into the
    // form send nothing more.
    orvo_ui::KeyEvent a_up = key("KeyA", "a");
    a_up.pressed = false;
    app.input_event(orvo_ui::InputEvent{a_up});
    app.input_event(orvo_ui::InputEvent{orvo_ui::PointerMoved{{50, 50}}});
    for (bool pressed : {false, true, false}) {
        app.input_event(orvo_ui::InputEvent{orvo_ui::PointerButtonEvent{
            {50, 50},
            pressed ? orvo_ui::PointerButton::Left : orvo_ui::PointerButton::Right,
            pressed,
            {}}});
    }
    app.input_event(orvo_ui::InputEvent{key("KeyN", "n", true)});
    ASSERT_TRUE(app.model.view.is<AppView::Form>());
    orvo_ui::KeyEvent typed = key("KeyS", "s");
    typed.text = "s";
    app.input_event(orvo_ui::InputEvent{typed});
    EXPECT_EQ(app.model.form.name, "s");
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(app.slot.live.has_value()) << "the session runs on";
}

TEST_F(DeviceAppTest, EscapeInFullscreenLeavesFullscreenAndStaysWithTheShell) {
    app.model.view = AppView{AppView::Session{Uuid::random_v4()}};
    orvo_ui::KeyEvent escape = key("Escape", "");
    escape.key = orvo_ui::NamedKey::Escape;
    app.slot.fullscreen = true;
    app.input_event(orvo_ui::InputEvent{escape});
    EXPECT_FALSE(app.slot.fullscreen);
    EXPECT_TRUE(app.needs_redraw());
    EXPECT_TRUE(sent().empty());

    // Outside fullscreen the device gets it.
    app.input_event(orvo_ui::InputEvent{escape});
    EXPECT_EQ(sent(), (std::vector<DeviceInput>{DeviceInput{DeviceInput::Key{true, 1, 0}}}));
}

TEST_F(DeviceAppTest, APressOverTheSurfaceIsTheDevicesNotTheShells) {
    // A region under the surface that would leave the session if the shell saw the press.
    app.chrome.hit_regions.push_back({orvo_ui::Rect{0, 0, 100, 100}, msg::ShowConnections{}});
    app.model.view = AppView{AppView::Session{Uuid::random_v4()}};
    app.input_event(orvo_ui::InputEvent{
        orvo_ui::PointerButtonEvent{{50, 50}, orvo_ui::PointerButton::Left, true, {}}});
    EXPECT_EQ(sent(),
              (std::vector<DeviceInput>{DeviceInput{DeviceInput::PressPrelude{1}},
                                        DeviceInput{DeviceInput::PointerButton{true, 0x110}}}));
    EXPECT_TRUE(app.model.view.is<AppView::Session>());

    // The framework took everything: nothing is left for the next call.
    EXPECT_TRUE(app.device_streams()->take_device_effects().empty());
}

TEST_F(DeviceAppTest, WithoutADeviceLinkAStartedSessionFailsAtOnceWithTheReason) {
    const ConnectionProfile profile = testing::orvo_profile(4);
    app.model.profiles.push_back(profile);
    orvo_callstream::DeviceStreamHost host(*app.device_streams(), nullptr);

    app.start_session(profile.id);
    EXPECT_EQ(app.session_status(), SessionStatus::connecting());
    EXPECT_EQ(session_texts(ConnectionKind::Orvo, *app.session_status()).title,
              "Waiting for consent…");
    EXPECT_EQ(session_texts(ConnectionKind::Orvo, *app.session_status()).detail,
              "Opening an authenticated route to the exact target, then waiting for it to share a "
              "workspace surface…");
    EXPECT_EQ(session_texts(ConnectionKind::Vnc, *app.session_status()).title, "Connecting…");
    app.clear_redraw();
    EXPECT_TRUE(host.pump());
    EXPECT_EQ(app.session_status(), SessionStatus::failed(orvo_callstream::kNoTransportText));
    EXPECT_EQ(session_texts(ConnectionKind::Orvo, *app.session_status()).title,
              orvo_callstream::kNoTransportText);
    EXPECT_TRUE(app.needs_redraw());
    EXPECT_TRUE(app.model.view.is<AppView::Session>());
    EXPECT_FALSE(app.wants_animation_frames());

    // Ending it is carried out too, and nothing comes back.
    app.end_session();
    EXPECT_FALSE(host.pump());
    EXPECT_TRUE(app.device_streams()->take_device_effects().empty());
}

}  // namespace
}  // namespace remote
