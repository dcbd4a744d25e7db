// Input for a connected device: pointer mapping, the key table, button codes with the press
// prelude, and nothing at all unless the session is connected.

#include <gtest/gtest.h>

#include "device/device_input.hpp"
#include "session/session_input.hpp"
#include "session/session_manager.hpp"
#include "unit/session/session_fixture.hpp"

namespace remote {
namespace {

using device::SurfacePoint;
using device::SurfaceSize;
using orvo_ui::Point;
using orvo_ui::Rect;
using testing::SessionHarness;

TEST(DevicePointerTest, PositionsMapThroughTheDrawnSurface) {
    struct Case {
        const char* name;
        Point position;
        Rect drawn;
        SurfaceSize surface;
        std::optional<SurfacePoint> expected;
    };
    const Rect drawn{100, 50, 1060, 590};  // 960 x 540, half of 1920 x 1080
    const std::vector<Case> cases = {
        {"top_left_corner", {100, 50}, drawn, {1920, 1080}, SurfacePoint{0, 0}},
        {"middle", {580, 320}, drawn, {1920, 1080}, SurfacePoint{960, 540}},
        {"fraction_kept", {100.25, 50.75}, drawn, {1920, 1080}, SurfacePoint{0.5, 1.5}},
        {"clamped_to_the_last_pixel",
         {1059.9, 589.9},
         drawn,
         {1920, 1080},
         SurfacePoint{1919, 1079}},
        {"right_edge_is_outside", {1060, 300}, drawn, {1920, 1080}, std::nullopt},
        {"bottom_edge_is_outside", {300, 590}, drawn, {1920, 1080}, std::nullopt},
        {"left_of_the_surface", {99.99, 300}, drawn, {1920, 1080}, std::nullopt},
        {"above_the_surface", {300, 49.99}, drawn, {1920, 1080}, std::nullopt},
        {"drawn_without_width", {100, 60}, Rect{100, 50, 100, 590}, {1920, 1080}, std::nullopt},
        {"drawn_without_height", {110, 50}, Rect{100, 50, 1060, 50}, {1920, 1080}, std::nullopt},
        {"inverted_rect", {110, 60}, Rect{1060, 590, 100, 50}, {1920, 1080}, std::nullopt},
        {"surface_of_zero_size", {580, 320}, drawn, {0, 0}, SurfacePoint{0, 0}},
        {"surface_of_zero_width", {580, 320}, drawn, {0, 1080}, SurfacePoint{0, 540}},
        {"one_pixel_surface", {1059, 589}, drawn, {1, 1}, SurfacePoint{0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = device::map_onto_surface(c.position, c.drawn, c.surface);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_NEAR(got->x, c.expected->x, 1e-9);
            EXPECT_NEAR(got->y, c.expected->y, 1e-9);
        }
    }
}

TEST(DeviceKeyTest, PhysicalKeysMapOntoLinuxKeyCodes) {
    const std::vector<std::uint32_t> letters = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (int i = 0; i < 26; ++i) {
        const std::string code = std::string("Key") + char('A' + i);
        SCOPED_TRACE(code);
        EXPECT_EQ(device::device_key_code(code), letters[static_cast<std::size_t>(i)]);
    }
    for (int d = 0; d <= 9; ++d) {
        const std::string code = "Digit" + std::to_string(d);
        SCOPED_TRACE(code);
        EXPECT_EQ(device::device_key_code(code), d == 0 ? 11U : std::uint32_t(d + 1));
    }
    struct Case {
        const char* code;
        std::optional<std::uint32_t> expected;
    };
    const std::vector<Case> cases = {
        {"Escape", 1},
        {"Backspace", 14},
        {"Tab", 15},
        {"Enter", 28},
        {"Space", 57},
        {"ShiftLeft", 42},
        {"ShiftRight", 54},
        {"ControlLeft", 29},
        {"ControlRight", 97},
        {"AltLeft", 56},
        {"AltRight", 100},
        {"ArrowUp", 103},
        {"ArrowDown", 108},
        {"ArrowLeft", 105},
        {"ArrowRight", 106},
        // Keys never sent.
        {"F1", std::nullopt},
        {"Minus", std::nullopt},
        {"Comma", std::nullopt},
        {"MetaLeft", std::nullopt},
        {"CapsLock", std::nullopt},
        {"Insert", std::nullopt},
        {"Delete", std::nullopt},
        {"Home", std::nullopt},
        {"End", std::nullopt},
        {"PageUp", std::nullopt},
        {"Numpad1", std::nullopt},
        {"NumpadEnter", std::nullopt},
        {"", std::nullopt},
        {"Key", std::nullopt},
        {"Keya", std::nullopt},
        {"KeyAB", std::nullopt},
        {"Digit", std::nullopt},
        {"Digit10", std::nullopt},
        {"escape", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(device::device_key_code(c.code), c.expected);
    }
}

// A harness whose slot holds a device session with a 1920 x 1080 surface drawn at 960 x 540.
struct ConnectedDevice {
    SessionHarness h;
    device::DeviceChannels channels = device::make_device_channels(5);
    device::DecoderIo& decoder = channels.decoder;

    explicit ConnectedDevice(SessionStatus status = SessionStatus::connected()) {
        channels.session.status = std::move(status);
        channels.session.surface_size = SurfaceSize{1920, 1080};
        h.session = LiveSession{LiveSession::Device{std::move(channels.session)}};
        h.surface_rect = Rect{0, 0, 960, 540};
    }

    std::vector<DeviceInput> sent() {
        std::vector<DeviceInput> out;
        for (const auto& effect : h.device_effects) {
            const auto& input = std::get<DeviceEffect::StreamInput>(effect.value);
            EXPECT_EQ(input.serial, 5U);
            out.push_back(input.input);
        }
        h.device_effects.clear();
        return out;
    }
};

orvo_ui::KeyEvent key(const char* code, bool pressed) {
    orvo_ui::KeyEvent k;
    k.code = code;
    k.pressed = pressed;
    return k;
}

DeviceInput key_record(bool pressed, std::uint32_t code) {
    return DeviceInput{DeviceInput::Key{pressed, code, 0}};
}

TEST(DeviceRoutingTest, KeysGoToTheDeviceByTheTable) {
    struct Case {
        const char* name;
        orvo_ui::KeyEvent event;
        bool fullscreen;
        bool consumed;
        std::vector<DeviceInput> records;
    };
    orvo_ui::KeyEvent no_code = key("", true);
    no_code.key = orvo_ui::NamedKey::Enter;
    const std::vector<Case> cases = {
        {"a_pressed", key("KeyA", true), false, true, {key_record(true, 30)}},
        {"a_released", key("KeyA", false), false, true, {key_record(false, 30)}},
        {"f1_is_dropped", key("F1", true), false, true, {}},
        {"escape", key("Escape", true), false, true, {key_record(true, 1)}},
        {"escape_in_fullscreen_stays_with_the_shell", key("Escape", true), true, false, {}},
        {"no_physical_code_stays_with_the_shell", no_code, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectedDevice d;
        d.h.fullscreen = c.fullscreen;
        EXPECT_EQ(route_device_key(d.h.fields(), c.event), c.consumed);
        EXPECT_EQ(d.sent(), c.records);
    }
}

TEST(DeviceRoutingTest, ButtonsSendTheirCodesAndAPressItsPrelude) {
    using orvo_ui::PointerButton;
    const DeviceInput prelude{DeviceInput::PressPrelude{1}};
    struct Case {
        const char* name;
        Point at;
        PointerButton button;
        bool pressed;
        bool consumed;
        std::vector<DeviceInput> records;
    };
    const std::vector<Case> cases = {
        {"left_press",
         {10, 10},
         PointerButton::Left,
         true,
         true,
         {prelude, DeviceInput{DeviceInput::PointerButton{true, 0x110}}}},
        {"left_release",
         {10, 10},
         PointerButton::Left,
         false,
         true,
         {DeviceInput{DeviceInput::PointerButton{false, 0x110}}}},
        {"right_press",
         {10, 10},
         PointerButton::Right,
         true,
         true,
         {prelude, DeviceInput{DeviceInput::PointerButton{true, 0x111}}}},
        {"middle_release",
         {10, 10},
         PointerButton::Middle,
         false,
         true,
         {DeviceInput{DeviceInput::PointerButton{false, 0x112}}}},
        {"other_button_is_consumed_silently", {10, 10}, PointerButton::Other, true, true, {}},
        {"off_the_surface_goes_to_the_shell", {970, 10}, PointerButton::Left, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectedDevice d;
        EXPECT_EQ(route_pointer_button(d.h.fields(), c.at, c.button, c.pressed), c.consumed);
        EXPECT_EQ(d.sent(), c.records);
    }
}

TEST(DeviceRoutingTest, NothingIsSentUnlessConnected) {
    for (const SessionStatus& status :
         {SessionStatus::connecting(), SessionStatus::failed("Target disconnected")}) {
        SCOPED_TRACE(status.text());
        ConnectedDevice d(status);
        EXPECT_FALSE(route_device_key(d.h.fields(), key("KeyA", true)));
        route_pointer_moved(d.h.fields(), Point{10, 10});
        EXPECT_FALSE(
            route_pointer_button(d.h.fields(), Point{10, 10}, orvo_ui::PointerButton::Left, true));
        queue_device_input(d.h.fields(), key_record(true, 30));
        EXPECT_TRUE(d.h.device_effects.empty());
    }
}

TEST(DeviceRoutingTest, PointerFollowsTheSurfaceUntilAPictureIsPainted) {
    ConnectedDevice d;
    d.h.session_target = std::nullopt;
    route_pointer_moved(d.h.fields(), Point{480, 270});
    route_pointer_moved(d.h.fields(), Point{961, 270});  // off the surface: nothing
    EXPECT_EQ(d.sent(),
              (std::vector<DeviceInput>{DeviceInput{DeviceInput::PointerMotion{960, 540}}}));

    // A 1280 x 720 picture arrives; mapping keeps the announced surface until painting takes it.
    d.decoder.pictures->set(DecodedPicture{
        1280, 720, std::make_shared<const std::vector<std::uint8_t>>(1280 * 720 * 4, 0)});
    route_pointer_moved(d.h.fields(), Point{480, 270});
    EXPECT_EQ(d.sent(),
              (std::vector<DeviceInput>{DeviceInput{DeviceInput::PointerMotion{960, 540}}}));
    EXPECT_TRUE(poll_session(d.h.fields()));
    ASSERT_TRUE(d.h.remote_frame.has_value());
    EXPECT_EQ(d.h.remote_frame->width(), 1280);
    EXPECT_EQ(d.h.remote_frame->height(), 720);
    route_pointer_moved(d.h.fields(), Point{480, 270});
    EXPECT_EQ(d.sent(),
              (std::vector<DeviceInput>{DeviceInput{DeviceInput::PointerMotion{640, 360}}}));
    EXPECT_FALSE(poll_session(d.h.fields()));  // the cell is empty now
}

TEST(DeviceRoutingTest, PaintingTakesThePictureWithoutCopyingItsBytes) {
    ConnectedDevice d;
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(4 * 3 * 4, 7);
    const std::uint8_t* const address = bytes->data();
    d.decoder.pictures->set(DecodedPicture{4, 3, bytes});
    bytes.reset();
    EXPECT_TRUE(poll_session(d.h.fields()));
    ASSERT_TRUE(d.h.remote_frame.has_value());
    EXPECT_EQ(d.h.remote_frame->data(), address);
    EXPECT_FALSE(d.decoder.pictures->get().has_value());
}

}  // namespace
}  // namespace remote
