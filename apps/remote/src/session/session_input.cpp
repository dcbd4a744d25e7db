#include "session/session_input.hpp"

#include <algorithm>
#include <utility>

#include "device/device_input.hpp"
#include "rfb/input_mapping.hpp"
#include "vt/key_encoding.hpp"

namespace remote {
namespace {

std::optional<rfb::FramebufferPoint> map_onto_desktop(VncSession& vnc,
                                                      const std::optional<orvo_ui::Rect>& surface,
                                                      orvo_ui::Point position) {
    if (!surface) {
        return std::nullopt;
    }
    const auto snapshot = vnc.worker.framebuffer->get();
    if (!snapshot) {
        return std::nullopt;
    }
    return rfb::map_pointer(position, *surface, snapshot->width(), snapshot->height());
}

std::optional<device::SurfacePoint> map_onto_device(DeviceSession& device,
                                                    const std::optional<orvo_ui::Rect>& surface,
                                                    orvo_ui::Point position) {
    if (!surface || !device.surface_size) {
        return std::nullopt;
    }
    return device::map_onto_surface(position, *surface, *device.surface_size);
}

bool holds(const std::vector<std::uint32_t>& held, std::uint32_t code) {
    return std::find(held.begin(), held.end(), code) != held.end();
}

// Keeps `held` in step with what the device was told about `code`.
void note_held(std::vector<std::uint32_t>& held, std::uint32_t code, bool pressed) {
    if (pressed && !holds(held, code)) {
        held.push_back(code);
    } else if (!pressed) {
        std::erase(held, code);
    }
}

}  // namespace

// The basic screen keeps its fixed encoding; the full terminal uses xterm's, with the cursor
// and keypad modes the program asked for.
std::string session_key_bytes(const LiveSession::Ssh& ssh, const orvo_ui::KeyEvent& key) {
    if (ssh.kind == vt::TerminalKind::Basic) {
        return encode_key(key);
    }
    const vt::Modes modes = ssh.terminal->modes();
    return vt::encode_key(key, vt::KeyModes{modes.application_cursor, modes.application_keypad});
}

void queue_device_input(SessionFields f, const DeviceInput& input) {
    if (DeviceSession* device = live_device(f.session)) {
        f.device_effects.push_back(DeviceEffect{DeviceEffect::StreamInput{input, device->serial}});
    }
}

bool route_device_key(SessionFields f, const orvo_ui::KeyEvent& key) {
    if (live_device(f.session) == nullptr || key.code.empty()) {
        return false;
    }
    if (f.fullscreen && key.code == "Escape") {
        return false;  // the shell leaves fullscreen
    }
    if (const auto code = device::device_key_code(key.code)) {
        note_held(live_device(f.session)->held_keys, *code, key.pressed);
        queue_device_input(f, DeviceInput{DeviceInput::Key{key.pressed, *code, 0}});
    }
    return true;
}

std::optional<std::string> send_vnc_input(VncSession& vnc, const rfb::VncInput& order) {
    return rfb::send_vnc_input(vnc.worker.input, order);
}

bool route_session_key(std::optional<LiveSession>& session, const orvo_ui::KeyEvent& key) {
    if (LiveSession::Ssh* ssh = ssh_slot(session)) {
        if (!ssh->session.status().is<SessionStatus::Connected>()) {
            return false;
        }
        const std::string bytes = key.pressed ? session_key_bytes(*ssh, key) : std::string();
        if (!bytes.empty()) {
            (void)ssh->session.send_input(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        }
        return true;
    }
    if (VncSession* vnc = live_vnc(session)) {
        for (const rfb::VncInput& order : rfb::key_press_orders(key)) {
            (void)send_vnc_input(*vnc, order);
        }
        return true;
    }
    return false;
}

void route_pointer_moved(SessionFields f, orvo_ui::Point position) {
    if (DeviceSession* device = live_device(f.session)) {
        if (const auto point = map_onto_device(*device, f.surface_rect, position)) {
            queue_device_input(f, DeviceInput{DeviceInput::PointerMotion{point->x, point->y}});
        }
        return;
    }
    VncSession* vnc = live_vnc(f.session);
    if (vnc == nullptr) {
        return;
    }
    if (const auto point = map_onto_desktop(*vnc, f.surface_rect, position)) {
        vnc->last_point = *point;
        (void)send_vnc_input(*vnc, rfb::VncPointer{f.button_mask, point->x, point->y});
    }
}

bool route_pointer_button(SessionFields f, orvo_ui::Point position, orvo_ui::PointerButton button,
                          bool pressed) {
    if (DeviceSession* device = live_device(f.session)) {
        const auto code = device::device_button_code(button);
        const bool held = code && !pressed && holds(device->held_buttons, *code);
        if (!held && !map_onto_device(*device, f.surface_rect, position)) {
            return false;  // off the surface the shell handles it
        }
        if (code) {
            note_held(device->held_buttons, *code, pressed);
            for (const DeviceInput& record : device::button_records(*code, pressed)) {
                queue_device_input(f, record);
            }
        }
        return true;
    }
    VncSession* vnc = live_vnc(f.session);
    if (vnc == nullptr) {
        return false;
    }
    const std::uint8_t mask = rfb::apply_button(f.button_mask, button, pressed);
    auto point = map_onto_desktop(*vnc, f.surface_rect, position);
    if (!point && !pressed && mask != f.button_mask) {
        point = vnc->last_point;  // a drag begun on the desktop ends where it last was
    }
    if (!point) {
        return false;
    }
    f.button_mask = mask;
    vnc->last_point = *point;
    (void)send_vnc_input(*vnc, rfb::VncPointer{f.button_mask, point->x, point->y});
    return false;
}

void release_held_input(SessionFields f) {
    VncSession* vnc = live_vnc(f.session);
    if (vnc != nullptr && f.button_mask != 0 && vnc->last_point) {
        (void)send_vnc_input(*vnc, rfb::VncPointer{0, vnc->last_point->x, vnc->last_point->y});
    }
    f.button_mask = 0;
    DeviceSession* device = live_device(f.session);
    if (device == nullptr) {
        return;
    }
    for (const std::uint32_t code : std::exchange(device->held_buttons, {})) {
        queue_device_input(f, DeviceInput{DeviceInput::PointerButton{false, code}});
    }
    for (const std::uint32_t code : std::exchange(device->held_keys, {})) {
        queue_device_input(f, DeviceInput{DeviceInput::Key{false, code, 0}});
    }
}

}  // namespace remote
