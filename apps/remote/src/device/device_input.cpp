#include "device/device_input.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace remote::device {

std::optional<SurfacePoint> map_onto_surface(orvo_ui::Point position, const orvo_ui::Rect& drawn,
                                             SurfaceSize surface) {
    const double width = drawn.right - drawn.left;
    const double height = drawn.bottom - drawn.top;
    if (!(width > 0.0) || !(height > 0.0)) {
        return std::nullopt;
    }
    if (!(position.x >= drawn.left && position.x < drawn.right && position.y >= drawn.top &&
          position.y < drawn.bottom)) {
        return std::nullopt;
    }
    const double last_x = surface.width == 0 ? 0.0 : double(surface.width) - 1.0;
    const double last_y = surface.height == 0 ? 0.0 : double(surface.height) - 1.0;
    return SurfacePoint{
        std::clamp((position.x - drawn.left) / width * double(surface.width), 0.0, last_x),
        std::clamp((position.y - drawn.top) / height * double(surface.height), 0.0, last_y)};
}

std::optional<std::uint32_t> device_key_code(std::string_view code) {
    // KEY_A .. KEY_Z in alphabetical order, then KEY_0 .. KEY_9 in digit order.
    static constexpr std::array<std::uint32_t, 26> kLetters = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                               36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                               31, 20, 22, 47, 17, 45, 21, 44};
    static constexpr std::array<std::uint32_t, 10> kDigits = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 15> kNamed = {{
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
    }};
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
        return kLetters[static_cast<std::size_t>(code[3] - 'A')];
    }
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') {
        return kDigits[static_cast<std::size_t>(code[5] - '0')];
    }
    for (const auto& [name, value] : kNamed) {
        if (name == code) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> device_button_code(orvo_ui::PointerButton button) {
    switch (button) {
        case orvo_ui::PointerButton::Left:
            return kButtonLeft;
        case orvo_ui::PointerButton::Right:
            return kButtonRight;
        case orvo_ui::PointerButton::Middle:
            return kButtonMiddle;
        case orvo_ui::PointerButton::Other:
            break;
    }
    return std::nullopt;
}

std::vector<DeviceInput> button_records(std::uint32_t code, bool pressed) {
    if (!pressed) {
        return {DeviceInput{DeviceInput::PointerButton{false, code}}};
    }
    return {DeviceInput{DeviceInput::PressPrelude{1}},
            DeviceInput{DeviceInput::PointerButton{true, code}}};
}

}  // namespace remote::device
