// Keys and pointer events reaching a connected VNC session through the application's input
// handler: only in the session view, never with a confirmation open, and never the keys the
// shell keeps for itself.

#include <gtest/gtest.h>

#include "app/remote_app.hpp"
#include "support/qt_app.hpp"

namespace remote {
namespace {

class AppRoutingTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test_support::ensure_qt_app(); }

    void SetUp() override {
        auto [sender, receiver] = sync::make_bounded_queue<rfb::VncInput>(rfb::kVncInputCapacity);
        worker_input.emplace(std::move(receiver));
        status = std::make_shared<StatusCell>(SessionStatus::connected());
        auto framebuffer = std::make_shared<rfb::FramebufferCell>(rfb::RfbFramebuffer(100, 100));
        app.slot.live = LiveSession{LiveSession::Vnc{VncSession{
            std::nullopt, rfb::VncWorkerHandle{std::move(sender), status, framebuffer, {}},
            std::nullopt}}};
        app.model.view = AppView{AppView::Session{Uuid::random_v4()}};
        app.slot.surface_rect = orvo_ui::Rect{0, 0, 100, 100};
    }

    std::size_t orders_sent() {
        std::size_t count = 0;
        while (worker_input->take_if_present().status == sync::TakeStatus::Item) {
            ++count;
        }
        return count;
    }

    static orvo_ui::KeyEvent character(const char* c, bool ctrl = false) {
        orvo_ui::KeyEvent key;
        key.character = c;
        key.text = ctrl ? "" : c;
        key.modifiers.ctrl = ctrl;
        return key;
    }

    RemoteApp app{{}, {}};
    std::optional<sync::Receiver<rfb::VncInput>> worker_input;
    std::shared_ptr<StatusCell> status;
};

TEST_F(AppRoutingTest, KeysReachTheSessionOnlyWhereTheRulesAllow) {
    orvo_ui::KeyEvent escape;
    escape.key = orvo_ui::NamedKey::Escape;
    orvo_ui::KeyEvent enter;
    enter.key = orvo_ui::NamedKey::Enter;
    const auto held_again = [](orvo_ui::KeyEvent key) {
        key.repeat = true;
        return key;
    };
    struct Case {
        const char* name;
        orvo_ui::KeyEvent key;
        bool fullscreen;
        bool session_view;
        bool confirmation;
        std::size_t orders;
    };
    const std::vector<Case> cases = {
        {"letter", character("a"), false, true, false, 2},
        {"held_letter_repeats_to_the_desktop", held_again(character("a")), false, true, false, 2},
        {"held_enter_repeats_to_the_desktop", held_again(enter), false, true, false, 2},
        {"letter_outside_the_session_view", character("a"), false, false, false, 0},
        {"letter_under_a_confirmation", character("a"), false, true, true, 0},
        {"escape_in_fullscreen_stays_with_the_shell", escape, true, true, false, 0},
        {"escape_otherwise_goes_to_the_desktop", escape, false, true, false, 2},
        // Last: the shell's Ctrl+W ends the session.
        {"ctrl_w_stays_with_the_shell", character("w", true), false, true, false, 0},
    };
    for (const auto& c : cases) {
        app.slot.fullscreen = c.fullscreen;
        app.model.view = c.session_view ? AppView{AppView::Session{Uuid::random_v4()}}
                                        : AppView{AppView::List{}};
        if (c.confirmation) {
            app.model.confirmation =
                PendingConfirmation{PendingConfirmation::Connect{"snapshot", Uuid::random_v4()}};
        } else {
            app.model.confirmation.reset();
        }
        app.input_event(orvo_ui::InputEvent{c.key});
        EXPECT_EQ(orders_sent(), c.orders) << c.name;
    }
    EXPECT_FALSE(app.session_status().has_value()) << "Ctrl+W ended the session";
    EXPECT_TRUE(app.model.view.is<AppView::List>());
}

TEST_F(AppRoutingTest, PointerGoesToTheDesktopUnlessAConfirmationIsOpen) {
    app.input_event(orvo_ui::InputEvent{orvo_ui::PointerMoved{{50, 50}}});
    EXPECT_EQ(orders_sent(), 1U);
    app.input_event(orvo_ui::InputEvent{
        orvo_ui::PointerButtonEvent{{50, 50}, orvo_ui::PointerButton::Left, true, {}}});
    EXPECT_EQ(orders_sent(), 1U);
    EXPECT_EQ(app.slot.button_mask, 1);

    app.model.confirmation =
        PendingConfirmation{PendingConfirmation::Connect{"snapshot", Uuid::random_v4()}};
    app.input_event(orvo_ui::InputEvent{orvo_ui::PointerMoved{{60, 60}}});
    app.input_event(orvo_ui::InputEvent{
        orvo_ui::PointerButtonEvent{{60, 60}, orvo_ui::PointerButton::Left, false, {}}});
    EXPECT_EQ(orders_sent(), 0U);
    EXPECT_EQ(app.slot.button_mask, 1);
}

// Whatever takes the user out of the session view, a button still held on the desktop goes up
// there, and the pointer over the place the desktop was drawn reaches it no more.
TEST_F(AppRoutingTest, LeavingTheSessionViewLetsHeldButtonsGoAndStopsThePointer) {
    using orvo_ui::PointerButton;
    using orvo_ui::PointerButtonEvent;
    const orvo_ui::Point rail{32, 232};
    struct Case {
        const char* name;
        PointerButton held;
        std::uint8_t mask;
        std::vector<orvo_ui::InputEvent> leave;
        bool form;
    };
    const std::vector<Case> cases = {
        {"ctrl+n during a drag",
         PointerButton::Left,
         1,
         {orvo_ui::InputEvent{character("n", true)}},
         true},
        {"a click on the rail with the right button held",
         PointerButton::Right,
         4,
         {orvo_ui::InputEvent{PointerButtonEvent{rail, PointerButton::Left, true, {}}},
          orvo_ui::InputEvent{PointerButtonEvent{rail, PointerButton::Left, false, {}}}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.model.view = AppView{AppView::Session{Uuid::random_v4()}};
        app.slot.surface_rect = orvo_ui::Rect{0, 0, 100, 100};
        app.chrome.hit_regions = {{orvo_ui::Rect{0, 200, 64, 264}, msg::ShowConnections{}}};
        app.input_event(orvo_ui::InputEvent{orvo_ui::PointerMoved{{30, 40}}});
        app.input_event(orvo_ui::InputEvent{PointerButtonEvent{{30, 40}, c.held, true, {}}});
        ASSERT_EQ(app.slot.button_mask, c.mask);
        (void)orders_sent();

        std::vector<rfb::VncInput> sent;
        for (const auto& event : c.leave) {
            app.input_event(event);
        }
        for (auto taken = worker_input->take_if_present(); taken.item;
             taken = worker_input->take_if_present()) {
            sent.push_back(*taken.item);
        }
        EXPECT_EQ(app.model.view.is<AppView::Form>(), c.form);
        EXPECT_EQ(app.model.view.is<AppView::List>(), !c.form);
        EXPECT_EQ(sent, (std::vector<rfb::VncInput>{rfb::VncPointer{0, 30, 40}}));
        EXPECT_EQ(app.slot.button_mask, 0);
        EXPECT_FALSE(app.slot.surface_rect.has_value());

        // Over the old picture the pointer, a click and the held button's release are the
        // shell's alone.
        app.input_event(orvo_ui::InputEvent{orvo_ui::PointerMoved{{60, 60}}});
        app.input_event(orvo_ui::InputEvent{PointerButtonEvent{{60, 60}, c.held, false, {}}});
        app.input_event(
            orvo_ui::InputEvent{PointerButtonEvent{{60, 60}, PointerButton::Left, true, {}}});
        app.input_event(
            orvo_ui::InputEvent{PointerButtonEvent{{60, 60}, PointerButton::Left, false, {}}});
        EXPECT_EQ(orders_sent(), 0U);
        EXPECT_EQ(app.slot.button_mask, 0);
    }
}

}  // namespace
}  // namespace remote
