#pragma once
// What a controller's input records become on this X display: Linux key codes onto X key codes
// (evdev + 8, the keymap of every current X server), the left, right and middle buttons onto X
// buttons 1, 3 and 2, and surface pixels onto display pixels.
//
// Everything that comes from the controller is checked here: codes outside the server's key
// range or unknown buttons are dropped, positions that are not finite are dropped and the rest
// are clamped onto the display. The translator remembers what it pressed, so that the stream's
// end can release it: a controller that goes away mid-press must not leave a key held down.

#include <cstdint>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "runtime/callstream/stream_records.hpp"

namespace remote::device_agent {

inline constexpr std::uint32_t kEvdevKeyOffset = 8;

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Size&) const = default;
};

// The key codes the X server accepts (its setup's minimum and maximum).
struct KeyCodeRange {
    std::uint8_t min = 8;
    std::uint8_t max = 255;
};

struct FakeMotion {
    int x = 0;
    int y = 0;
    bool operator==(const FakeMotion&) const = default;
};
struct FakeKey {
    std::uint8_t keycode = 0;
    bool pressed = false;
    bool operator==(const FakeKey&) const = default;
};
struct FakeButton {
    std::uint8_t button = 0;
    bool pressed = false;
    bool operator==(const FakeButton&) const = default;
};
// One event for the X server's XTest extension.
using FakeInput = std::variant<FakeMotion, FakeKey, FakeButton>;

// The X key code of a Linux input-event key code; none for KEY_RESERVED (0) and outside the
// server's range.
std::optional<std::uint8_t> x_key_code(std::uint32_t linux_code, KeyCodeRange range = {});

// The X button of BTN_LEFT, BTN_RIGHT and BTN_MIDDLE (1, 3, 2); none for any other code.
std::optional<std::uint8_t> x_button(std::uint32_t linux_code);

// The display pixel for a position on the shared surface, scaled when the two sizes differ and
// clamped onto the display; none for positions that are not finite or empty sizes.
std::optional<FakeMotion> display_point(double x, double y, Size surface, Size display);

class InputTranslator {
  public:
    InputTranslator(Size surface, Size display, KeyCodeRange keys = {})
        : surface_(surface), display_(display), keys_(keys) {}

    // The shared surface or the display changed size.
    void resize(Size surface, Size display) {
        surface_ = surface;
        display_ = display;
    }

    // The event for one record, or none when the record is dropped (the prelude that announces
    // a press needs no event of its own).
    std::optional<FakeInput> translate(const orvo_callstream::DeviceInput& input);

    // Releases for every button, then every key, still held (each in ascending order); forgets
    // them.
    std::vector<FakeInput> release_all();

  private:
    Size surface_;
    Size display_;
    KeyCodeRange keys_;
    std::set<std::uint8_t> held_keys_;
    std::set<std::uint8_t> held_buttons_;
};

}  // namespace remote::device_agent
