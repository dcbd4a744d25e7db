// Pointer and keyboard input that the shell handles itself: hit regions and text editing.

#include "app/remote_app.hpp"
#include "session/session_input.hpp"

namespace remote {
namespace {

// Keys the shell keeps even from a live session: its Ctrl bindings and Escape in fullscreen.
bool shell_keeps_key(const orvo_ui::KeyEvent& key, bool fullscreen) {
    if (key.key == orvo_ui::NamedKey::Escape) {
        return fullscreen;
    }
    if (!(key.modifiers.ctrl || key.modifiers.command) || key.key != orvo_ui::NamedKey::None) {
        return false;
    }
    return key.character == "n" || key.character == "N" || key.character == "f" ||
           key.character == "F" || key.character == "w" || key.character == "W";
}

}  // namespace

void RemoteApp::input_event(const orvo_ui::InputEvent& event) {
    if (const auto* moved = std::get_if<orvo_ui::PointerMoved>(&event)) {
        if (!(moved->position == chrome.pointer)) {
            chrome.pointer = moved->position;
            chrome.needs_redraw = true;
            if (!model.confirmation) {
                route_pointer_moved(session_fields(), chrome.pointer);
            }
        }
        return;
    }
    if (const auto* button = std::get_if<orvo_ui::PointerButtonEvent>(&event)) {
        chrome.pointer = button->position;
        if (!model.confirmation && route_pointer_button(session_fields(), chrome.pointer,
                                                        button->button, button->pressed)) {
            return;  // over a connected device's surface
        }
        if (!button->pressed || button->button != orvo_ui::PointerButton::Left) {
            return;
        }
        // Regions drawn later lie on top: walk from the last to the first.
        for (auto it = chrome.hit_regions.rbegin(); it != chrome.hit_regions.rend(); ++it) {
            if (it->rect.contains(button->position)) {
                const ShellMessage message = it->message;
                handle(message);
                return;
            }
        }
        return;
    }
    if (const auto* key = std::get_if<orvo_ui::KeyEvent>(&event)) {
        // A connected device takes keys first, whatever the view, before any shell binding.
        if (!model.confirmation && route_device_key(session_fields(), *key)) {
            return;
        }
        // Escape leaves fullscreen before any session sees it.
        if (!model.confirmation && key->pressed && key->key == orvo_ui::NamedKey::Escape &&
            slot.fullscreen && model.view.is<AppView::Session>()) {
            slot.fullscreen = false;
            chrome.needs_redraw = true;
            return;
        }
        // A connected SSH or VNC session takes keys in the session view, after the shell's
        // own bindings.
        if (!model.confirmation && model.view.is<AppView::Session>() &&
            !shell_keeps_key(*key, slot.fullscreen) && route_session_key(slot.live, *key)) {
            return;
        }
    }
    if (!model.focused_field) {
        return;
    }
    // Text editing in the focused field; the model holds the authoritative text.
    const FieldId field = *model.focused_field;
    auto& widget = input(field);
    const std::string before = widget.text();
    widget.handle_event(event, *clipboard);
    if (widget.text() == before) {
        return;
    }
    chrome.needs_redraw = true;
    if (field != FieldId::Port) {
        model_text(field) = widget.text();
        return;
    }
    // The port field keeps ASCII digits only.
    std::string digits;
    for (char c : widget.text()) {
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    }
    model_text(field) = digits;
    if (digits != widget.text()) {
        widget.set_text(digits);
        widget.set_cursor_pos(digits.size());
    }
}

}  // namespace remote
