#include "input_mapping.hpp"

#include <algorithm>
#include <cmath>

namespace remote::device_agent {
namespace {

constexpr std::uint32_t kButtonLeft = 0x110;
constexpr std::uint32_t kButtonRight = 0x111;
constexpr std::uint32_t kButtonMiddle = 0x112;

void remember(std::set<std::uint8_t>& held, std::uint8_t code, bool pressed) {
    if (pressed) {
        held.insert(code);
    } else {
        held.erase(code);
    }
}

}  // namespace

std::optional<std::uint8_t> x_key_code(std::uint32_t linux_code, KeyCodeRange range) {
    if (linux_code == 0 || linux_code > 255 - kEvdevKeyOffset) {
        return std::nullopt;
    }
    const std::uint32_t code = linux_code + kEvdevKeyOffset;
    if (code < range.min || code > range.max) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(code);
}

std::optional<std::uint8_t> x_button(std::uint32_t linux_code) {
    switch (linux_code) {
        case kButtonLeft:
            return 1;
        case kButtonRight:
            return 3;
        case kButtonMiddle:
            return 2;
        default:
            return std::nullopt;
    }
}

std::optional<FakeMotion> display_point(double x, double y, Size surface, Size display) {
    if (!std::isfinite(x) || !std::isfinite(y) || surface.width == 0 || surface.height == 0 ||
        display.width == 0 || display.height == 0) {
        return std::nullopt;
    }
    const double scaled_x = x * double(display.width) / double(surface.width);
    const double scaled_y = y * double(display.height) / double(surface.height);
    return FakeMotion{
        static_cast<int>(std::clamp(std::floor(scaled_x), 0.0, double(display.width - 1))),
        static_cast<int>(std::clamp(std::floor(scaled_y), 0.0, double(display.height - 1)))};
}

std::optional<FakeInput> InputTranslator::translate(const orvo_callstream::DeviceInput& input) {
    using orvo_callstream::DeviceInput;
    if (const auto* motion = std::get_if<DeviceInput::PointerMotion>(&input.value)) {
        if (auto point = display_point(motion->x, motion->y, surface_, display_)) {
            return FakeInput{*point};
        }
        return std::nullopt;
    }
    if (const auto* button = std::get_if<DeviceInput::PointerButton>(&input.value)) {
        const auto x = x_button(button->code);
        if (!x) {
            return std::nullopt;
        }
        remember(held_buttons_, *x, button->pressed);
        return FakeInput{FakeButton{*x, button->pressed}};
    }
    if (const auto* key = std::get_if<DeviceInput::Key>(&input.value)) {
        const auto x = x_key_code(key->code, keys_);
        if (!x) {
            return std::nullopt;
        }
        remember(held_keys_, *x, key->pressed);
        return FakeInput{FakeKey{*x, key->pressed}};
    }
    return std::nullopt;
}

std::vector<FakeInput> InputTranslator::release_all() {
    std::vector<FakeInput> out;
    for (const std::uint8_t button : held_buttons_) {
        out.emplace_back(FakeButton{button, false});
    }
    for (const std::uint8_t key : held_keys_) {
        out.emplace_back(FakeKey{key, false});
    }
    held_buttons_.clear();
    held_keys_.clear();
    return out;
}

}  // namespace remote::device_agent
