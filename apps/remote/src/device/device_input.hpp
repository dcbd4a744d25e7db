#pragma once
// Turning the user's pointer and keys into device input records: the pointer through the drawn
// surface onto device surface pixels, physical keys through a fixed table onto Linux key codes,
// pointer buttons onto Linux button codes with the prelude a press needs.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "device/device_session.hpp"
#include "platform/callstream.hpp"
#include "platform/input.hpp"

namespace remote::device {

inline constexpr std::uint32_t kButtonLeft = 0x110;
inline constexpr std::uint32_t kButtonRight = 0x111;
inline constexpr std::uint32_t kButtonMiddle = 0x112;

struct SurfacePoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const SurfacePoint&) const = default;
};

// The device pixel under `position` when it lies inside `drawn` (left and top inclusive, right
// and bottom exclusive) and `drawn` has an area; clamped into the surface, never rounded.
std::optional<SurfacePoint> map_onto_surface(orvo_ui::Point position, const orvo_ui::Rect& drawn,
                                             SurfaceSize surface);

// The Linux key code of a physical key (UI Events code name); none for keys never sent.
std::optional<std::uint32_t> device_key_code(std::string_view code);

// The Linux button code of the left, right and middle buttons; none for others.
std::optional<std::uint32_t> device_button_code(orvo_ui::PointerButton button);

// The records of a button change: a press is announced by its prelude.
std::vector<DeviceInput> button_records(std::uint32_t code, bool pressed);

}  // namespace remote::device
