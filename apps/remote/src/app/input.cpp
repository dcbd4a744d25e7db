// Input the shell handles itself: the pointer against the last frame's hit regions, the wheel
// over the list, and the keyboard in its fixed order (a connected device, an open
// confirmation, the Ctrl bindings, Escape out of fullscreen, a connected session, the shell's
// bindings, the form's own keys, and last the focused field).

#include "app/remote_app.hpp"
#include "session/session_input.hpp"

namespace remote {
namespace {

using orvo_ui::KeyEvent;
using orvo_ui::NamedKey;

constexpr double kRailWidth = 64.0;
const orvo_ui::Rect kMenuButton = orvo_ui::Rect::from_xywh(12, 12, 40, 40);

bool ctrl_held(const KeyEvent& key) {
    return key.modifiers.ctrl || key.modifiers.command;
}

// The character of a Ctrl binding, lower-cased ASCII; 0 for anything else.
char ctrl_letter(const KeyEvent& key) {
    if (!ctrl_held(key) || key.key != NamedKey::None || key.character.size() != 1) {
        return 0;
    }
    const char c = key.character[0];
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_slash(const KeyEvent& key) {
    return key.key == NamedKey::None && !ctrl_held(key) && !key.modifiers.alt &&
           (key.character == "/" || (key.character.empty() && key.text == "/"));
}

}  // namespace

void RemoteApp::input_event(const orvo_ui::InputEvent& event) {
    if (terminal_view_event(event)) {
        return;  // selecting, scrolling back, or reported to the program
    }
    if (const auto* moved = std::get_if<orvo_ui::PointerMoved>(&event)) {
        if (!(moved->position == chrome.pointer)) {
            chrome.pointer = moved->position;
            chrome.needs_redraw = true;
            if (!model.confirmation) {
                route_pointer_moved(session_fields(), chrome.pointer);
            }
        }
        if (model.focused_field && chrome.pressed_field == model.focused_field) {
            edit_focused_field(event);  // a drag selecting text
        }
        return;
    }
    profiles_changed();
    // Anything but pointer motion puts a shown tooltip away.
    if (chrome.tooltip.dismiss()) {
        chrome.needs_redraw = true;
    }
    if (const auto* button = std::get_if<orvo_ui::PointerButtonEvent>(&event)) {
        pointer_button(*button);
        return;
    }
    if (const auto* wheel = std::get_if<orvo_ui::WheelEvent>(&event)) {
        if (!model.confirmation && model.view.is<AppView::List>()) {
            scroll_list(*wheel);
        }
        return;
    }
    if (const auto* key = std::get_if<KeyEvent>(&event)) {
        key_event(*key);
        return;
    }
    edit_focused_field(event);  // text committed by an input method
}

void RemoteApp::pointer_button(const orvo_ui::PointerButtonEvent& button) {
    chrome.pointer = button.position;
    if (!model.confirmation &&
        route_pointer_button(session_fields(), chrome.pointer, button.button, button.pressed)) {
        return;  // over a connected device's surface
    }
    if (button.button != orvo_ui::PointerButton::Left) {
        return;
    }
    if (button.pressed) {
        // A press inside the focused field starts a caret move or a selection there.
        if (!model.confirmation && model.focused_field &&
            input(*model.focused_field).rect().contains(button.position)) {
            chrome.pressed_field = model.focused_field;
            edit_focused_field(orvo_ui::InputEvent{button});
        }
        return;
    }
    const std::optional<FieldId> pressed = std::exchange(chrome.pressed_field, std::nullopt);
    const orvo_ui::Point at{button.position.x - chrome.bounds.left,
                            button.position.y - chrome.bounds.top};
    // In a narrow window an open pane closes at a click beside it.
    if (!model.confirmation && chrome.nav.narrow && nav_pane_open() && at.x >= kRailWidth &&
        !kMenuButton.contains(at)) {
        chrome.nav.nav_open = false;
        chrome.needs_redraw = true;
        return;
    }
    // Regions drawn later lie on top: walk from the last to the first.
    for (auto it = chrome.hit_regions.rbegin(); it != chrome.hit_regions.rend(); ++it) {
        if (!it->rect.contains(button.position)) {
            continue;
        }
        const ShellMessage message = it->message;
        // With a dialog open only its own buttons answer.
        if (model.confirmation && !std::holds_alternative<msg::Confirm>(message) &&
            !std::holds_alternative<msg::CancelConfirmation>(message)) {
            return;
        }
        if (const auto* field = std::get_if<msg::FocusField>(&message)) {
            if (model.focused_field != field->field) {
                handle(message);
            }
            edit_focused_field(orvo_ui::InputEvent{button});  // the caret goes where clicked
            return;
        }
        handle(message);
        return;
    }
    if (pressed && model.focused_field == pressed) {
        edit_focused_field(orvo_ui::InputEvent{button});  // a drag ending outside its field
    }
    if (!model.confirmation && model.focused_field) {
        release_focus();
        chrome.needs_redraw = true;
    }
}

void RemoteApp::key_event(const KeyEvent& key) {
    if (!model.confirmation && route_device_key(session_fields(), key)) {
        return;
    }
    if (model.confirmation) {
        if (key.pressed && key.key == NamedKey::Escape) {
            handle(msg::CancelConfirmation{});
            return;
        }
        if (key.pressed && key.key == NamedKey::Enter) {
            handle(msg::Confirm{});
            return;
        }
        edit_focused_field(orvo_ui::InputEvent{key});
        return;
    }
    if (const char letter = ctrl_letter(key)) {
        if (letter == 'n' || letter == 'f' || letter == 'w') {
            if (!key.pressed) {
                return;
            }
            if (letter == 'n') {
                handle(msg::NewConnectionForm{});
            } else if (letter == 'f') {
                handle(msg::FocusField{FieldId::Search});
                if (!model.view.is<AppView::List>()) {
                    handle(msg::ShowConnections{});
                    handle(msg::FocusField{FieldId::Search});
                }
            } else if (model.view.is<AppView::Session>()) {
                handle(msg::Disconnect{});
            }
            return;
        }
    }
    if (key.pressed && key.key == NamedKey::Escape && slot.fullscreen &&
        model.view.is<AppView::Session>()) {
        slot.fullscreen = false;
        chrome.needs_redraw = true;
        return;
    }
    if (terminal_view_key(key)) {
        return;
    }
    if (model.view.is<AppView::Session>() && route_session_key(slot.live, key)) {
        return;
    }
    if (key.pressed && shell_binding(key)) {
        return;
    }
    if (model.view.is<AppView::Form>() && form_key(key)) {
        return;
    }
    edit_focused_field(orvo_ui::InputEvent{key});
}

bool RemoteApp::shell_binding(const KeyEvent& key) {
    const bool list = model.view.is<AppView::List>();
    const bool form = model.view.is<AppView::Form>();
    const bool session = model.view.is<AppView::Session>();
    switch (key.key) {
        case NamedKey::ArrowDown:
        case NamedKey::ArrowUp:
            if (!list || model.focused_field) {
                return false;
            }
            move_selection(key.key == NamedKey::ArrowDown ? 1 : -1);
            return true;
        case NamedKey::Enter:
            if (list) {
                if (model.selected) {
                    handle(msg::RequestConnect{*model.selected});
                }
                return true;
            }
            if (form) {
                handle(msg::SaveForm{});
            }
            return form || session;
        case NamedKey::Escape:
            if (chrome.nav.narrow && nav_pane_open()) {
                chrome.nav.nav_open = false;
                chrome.needs_redraw = true;
                return true;
            }
            if (list) {
                if (model.focused_field == FieldId::Search) {
                    clear_search();
                    chrome.needs_redraw = true;
                }
                return true;
            }
            // In the session view (not fullscreen) the list comes back and the session runs on.
            handle(msg::CancelForm{});
            return true;
        case NamedKey::None:
            if (list && !model.focused_field && is_slash(key)) {
                handle(msg::FocusField{FieldId::Search});
                return true;
            }
            return false;
        default:
            return false;
    }
}

void RemoteApp::edit_focused_field(const orvo_ui::InputEvent& event) {
    if (!model.focused_field) {
        return;
    }
    const FieldId field = *model.focused_field;
    auto& widget = input(field);
    const std::string before = widget.text();
    widget.handle_event(event, *clipboard);
    if (widget.text() == before) {
        // Caret moves and selections still change the picture.
        chrome.needs_redraw = true;
        return;
    }
    chrome.needs_redraw = true;
    if (field != FieldId::Port) {
        model_text(field) = widget.text();
        return;
    }
    const std::string digits = port_digits(widget.text());
    model_text(field) = digits;
    if (digits != widget.text()) {
        widget.set_text(digits);
        widget.set_cursor_pos(digits.size());
    }
}

}  // namespace remote
