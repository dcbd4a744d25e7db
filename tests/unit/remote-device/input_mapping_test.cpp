#include "input_mapping.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace remote::device_agent {
namespace {

using orvo_callstream::DeviceInput;

// Every key a controller sends, with the X key code that key has in the evdev keymap of a
// standard X server (xmodmap -pke on Xorg and Xvfb).
TEST(InputMapping, KeysLandOnTheirEvdevKeyCodes) {
    struct Case {
        const char* name;
        std::uint32_t linux_code;
        std::uint8_t x_code;
    };
    const Case cases[] = {
        {"A", 30, 38},
        {"Z", 44, 52},
        {"Q", 16, 24},
        {"M", 50, 58},
        {"1", 2, 10},
        {"0", 11, 19},
        {"Escape", 1, 9},
        {"Backspace", 14, 22},
        {"Tab", 15, 23},
        {"Enter", 28, 36},
        {"Space", 57, 65},
        {"ShiftLeft", 42, 50},
        {"ShiftRight", 54, 62},
        {"ControlLeft", 29, 37},
        {"ControlRight", 97, 105},
        {"AltLeft", 56, 64},
        {"AltRight", 100, 108},
        {"ArrowUp", 103, 111},
        {"ArrowDown", 108, 116},
        {"ArrowLeft", 105, 113},
        {"ArrowRight", 106, 114},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(x_key_code(c.linux_code), c.x_code);
    }
}

TEST(InputMapping, KeyCodesOutsideTheServersRangeAreDropped) {
    struct Case {
        const char* name;
        std::uint32_t linux_code;
        KeyCodeRange range;
        bool kept;
    };
    const Case cases[] = {
        {"reserved key 0", 0, {}, false},
        {"last code that fits a byte", 247, {}, true},
        {"first code past a byte", 248, {}, false},
        {"a button code sent as a key", 0x110, {}, false},
        {"huge code", 0xffffffffu, {}, false},
        {"below a narrower range", 10, {20, 200}, false},
        {"above a narrower range", 193, {20, 200}, false},
        {"at the top of a narrower range", 192, {20, 200}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(x_key_code(c.linux_code, c.range).has_value(), c.kept);
    }
}

TEST(InputMapping, ButtonsFollowTheXOrderOfLeftMiddleRight) {
    struct Case {
        const char* name;
        std::uint32_t code;
        std::optional<std::uint8_t> button;
    };
    const Case cases[] = {
        {"left", 0x110, 1},          {"right", 0x111, 3},
        {"middle", 0x112, 2},        {"side", 0x113, std::nullopt},
        {"key A", 30, std::nullopt}, {"zero", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(x_button(c.code), c.button);
    }
}

TEST(InputMapping, SurfacePositionsScaleAndClampOntoTheDisplay) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double x, y;
        Size surface, display;
        std::optional<FakeMotion> expected;
    };
    const Case cases[] = {
        {"same size", 100.5, 200.9, {1280, 720}, {1280, 720}, FakeMotion{100, 200}},
        {"odd display, even surface",
         1277.9,
         719.0,
         {1278, 720},
         {1279, 721},
         FakeMotion{1278, 719}},
        {"half-size surface", 320.0, 180.0, {640, 360}, {1280, 720}, FakeMotion{640, 360}},
        {"past the right edge", 5000.0, 10.0, {1280, 720}, {1280, 720}, FakeMotion{1279, 10}},
        {"negative", -3.0, -0.5, {1280, 720}, {1280, 720}, FakeMotion{0, 0}},
        {"not a number", nan, 1.0, {1280, 720}, {1280, 720}, std::nullopt},
        {"infinite", 1.0, inf, {1280, 720}, {1280, 720}, std::nullopt},
        {"empty surface", 1.0, 1.0, {0, 720}, {1280, 720}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(display_point(c.x, c.y, c.surface, c.display), c.expected);
    }
}

// A controller that vanishes mid-press must not leave keys or buttons held on the display.
TEST(InputMapping, TheStreamsEndReleasesWhatIsStillHeld) {
    InputTranslator translator({1280, 720}, {1280, 720});
    const DeviceInput records[] = {
        {DeviceInput::PressPrelude{}},
        {DeviceInput::PointerButton{true, 0x110}},
        {DeviceInput::Key{true, 42, 0}},   // Shift held
        {DeviceInput::Key{true, 30, 0}},   // A pressed
        {DeviceInput::Key{false, 30, 0}},  // and released
        {DeviceInput::PointerButton{true, 0x111}},
        {DeviceInput::Key{true, 0x2ff, 0}},  // dropped: no X key code
        {DeviceInput::PointerMotion{10.0, 20.0}},
    };
    std::vector<FakeInput> injected;
    for (const auto& record : records) {
        if (auto event = translator.translate(record)) {
            injected.push_back(*event);
        }
    }
    const std::vector<FakeInput> expected_injected = {FakeButton{1, true}, FakeKey{50, true},
                                                      FakeKey{38, true},   FakeKey{38, false},
                                                      FakeButton{3, true}, FakeMotion{10, 20}};
    EXPECT_EQ(injected, expected_injected);
    const std::vector<FakeInput> releases = {FakeButton{1, false}, FakeButton{3, false},
                                             FakeKey{50, false}};
    EXPECT_EQ(translator.release_all(), releases);
    EXPECT_TRUE(translator.release_all().empty());
}

}  // namespace
}  // namespace remote::device_agent
