#pragma once
// What the view sends to the program for pointer events, pastes and focus changes, as the
// program's modes ask.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/input.hpp"
#include "vt/terminal.hpp"

namespace remote::vt {

enum class MouseAction : std::uint8_t { Press, Release, Motion, WheelUp, WheelDown };
enum class MouseButton : std::uint8_t { Left, Middle, Right, None };

struct MouseReport {
    MouseAction action = MouseAction::Press;
    // The button pressed or released, or held during motion (None: no button is held).
    MouseButton button = MouseButton::Left;
    std::size_t column = 0;  // cell, 0-based
    std::size_t row = 0;
    orvo_ui::Modifiers modifiers;
};

// The report for a pointer event, or empty when the modes do not ask for it (tracking off,
// motion without a button under 1002, any motion under 1000). Without SGR encoding a position
// beyond 222 cannot be written and gives empty.
std::string encode_mouse(const MouseReport& report, const Modes& modes);

// Pasted text as it goes to the program: line breaks as CR, and with bracketed paste on the
// text between ESC [ 200 ~ and ESC [ 201 ~, from which any ESC is removed so the text cannot
// end the bracket early.
std::string encode_paste(std::string_view text, const Modes& modes);

// ESC [ I or ESC [ O when focus reporting is on, otherwise empty.
std::string encode_focus(bool focused, const Modes& modes);

}  // namespace remote::vt
