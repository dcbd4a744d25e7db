// The connected terminal's share of the input: pointer, wheel and view keys go through the pure
// terminal input functions, and what they return is sent, shown or drawn here.

#include <chrono>
#include <span>

#include "app/hit_test.hpp"
#include "app/remote_app.hpp"
#include "app/terminal_input.hpp"
#include "app/terminal_paint.hpp"
#include "session/session_input.hpp"

namespace remote {
namespace {

std::chrono::milliseconds steady_now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

TerminalGrid grid_of(orvo_ui::Rect area) {
    return TerminalGrid{orvo_ui::Point{area.left + kTerminalInset, area.top + kTerminalInset},
                        kTerminalAdvance, kTerminalLineHeight};
}

// The terminal the user works in: a connected SSH session in the shown session view with no
// dialog open.
LiveSession::Ssh* working_terminal(Model& model, SessionSlot& slot) {
    LiveSession::Ssh* ssh = ssh_slot(slot.live);
    if (ssh == nullptr || model.confirmation || !model.view.is<AppView::Session>() ||
        !ssh->session.status().is<SessionStatus::Connected>()) {
        return nullptr;
    }
    return ssh;
}

bool tracks_mouse(const LiveSession::Ssh& ssh) {
    return ssh.terminal->modes().mouse != vt::MouseTracking::Off;
}

// Sends what a gesture produced; a refusal or a failed send becomes the notice, and nothing of
// the bytes goes out in that case.
void apply_response(LiveSession::Ssh& ssh, const TerminalResponse& response, Model& model,
                    Chrome& chrome) {
    chrome.needs_redraw = chrome.needs_redraw || response.redraw;
    if (response.refusal) {
        model.notice = *response.refusal;
        chrome.needs_redraw = true;
        return;
    }
    if (response.to_program.empty()) {
        return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(response.to_program.data());
    if (auto refused = ssh.session.send_input_whole(
            std::span<const std::uint8_t>(bytes, response.to_program.size()))) {
        model.notice = *refused;
    } else {
        return_to_bottom(ssh.view);
    }
    chrome.needs_redraw = true;
}

}  // namespace

bool RemoteApp::terminal_view_event(const orvo_ui::InputEvent& event) {
    LiveSession::Ssh* ssh = working_terminal(model, slot);
    if (ssh == nullptr || !slot.terminal_rect) {
        return false;
    }
    const orvo_ui::Rect area = *slot.terminal_rect;
    const TerminalGrid grid = grid_of(area);
    // Once a drag or a reported press started over the terminal, it keeps the pointer until
    // the release, wherever that happens.
    const bool captured = ssh->view.drag.has_value() || ssh->view.reported.has_value();
    TerminalResponse response;
    if (const auto* moved = std::get_if<orvo_ui::PointerMoved>(&event)) {
        if (!captured && !(tracks_mouse(*ssh) && area.contains(moved->position))) {
            return false;
        }
        chrome.pointer = moved->position;
        response = terminal_pointer_moved(ssh->view, *ssh->terminal, grid, moved->position);
    } else if (const auto* button = std::get_if<orvo_ui::PointerButtonEvent>(&event)) {
        // The notice banner takes the clicks it covers, over the terminal too.
        if (!captured && (!area.contains(button->position) || shielded(chrome, button->position))) {
            return false;
        }
        chrome.pointer = button->position;
        response = terminal_pointer_button(ssh->view, *ssh->terminal, grid, *button, *clipboard,
                                           steady_now());
    } else if (const auto* wheel = std::get_if<orvo_ui::WheelEvent>(&event)) {
        if (!area.contains(wheel->position)) {
            return false;
        }
        response = terminal_wheel(ssh->view, *ssh->terminal, grid, *wheel);
    } else {
        return false;
    }
    apply_response(*ssh, response, model, chrome);
    return true;
}

bool RemoteApp::terminal_view_key(const orvo_ui::KeyEvent& key) {
    LiveSession::Ssh* ssh = working_terminal(model, slot);
    if (ssh == nullptr) {
        return false;
    }
    if (auto response = terminal_key(ssh->view, *ssh->terminal, key, *clipboard)) {
        apply_response(*ssh, *response, model, chrome);
        return true;
    }
    // A key that sends something brings the view back to the live screen; Shift alone does not.
    if (key.pressed && ssh->view.scroll > 0 && !session_key_bytes(*ssh, key).empty()) {
        return_to_bottom(ssh->view);
        chrome.needs_redraw = true;
    }
    return false;
}

void RemoteApp::window_focus_changed(bool focused) {
    if (LiveSession::Ssh* ssh = working_terminal(model, slot)) {
        apply_response(*ssh, terminal_focus(*ssh->terminal, focused), model, chrome);
    }
}

}  // namespace remote
