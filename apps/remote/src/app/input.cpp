// Input the shell handles itself: the pointer against the last frame's hit regions, the wheel
// over the list, and the keyboard in its fixed order (a connected device whose view is shown, an
// open confirmation, the Ctrl bindings, Escape out of fullscreen, a connected session, the
// shell's bindings, the form's own keys, and last the focused field). The live session gets
// nothing while another view or a dialog is shown.

#include "app/hit_test.hpp"
#include "app/remote_app.hpp"
#include "session/session_input.hpp"

namespace remote {
namespace {

using orvo_ui::KeyEvent;
using orvo_ui::NamedKey;

constexpr double kRailWidth = 64.0;
const orvo_ui::Rect kMenuButton = orvo_ui::Rect::from_xywh(12, 12, 40, 40);
// Where the pointer counts as being while it is outside the window: beyond every region.
constexpr orvo_ui::Point kPointerAway{-1.0e9, -1.0e9};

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

// Keys that confirm, open, save or leave something: holding one down acts once, never again for
// its auto-repeats. Arrows and typing repeat as usual.
bool acts_once(const KeyEvent& key) {
    return key.key == NamedKey::Enter || key.key == NamedKey::Escape;
}

bool is_slash(const KeyEvent& key) {
    return key.key == NamedKey::None && !ctrl_held(key) && !key.modifiers.alt &&
           (key.character == "/" || (key.character.empty() && key.text == "/"));
}

}  // namespace

void RemoteApp::input_event(const orvo_ui::InputEvent& event) {
    if (std::holds_alternative<orvo_ui::PointerLeft>(event)) {
        pointer_left();
        return;
    }
    if (terminal_view_event(event)) {
        return;  // selecting, scrolling back, or reported to the program
    }
    if (const auto* moved = std::get_if<orvo_ui::PointerMoved>(&event)) {
        if (!(moved->position == chrome.pointer)) {
            chrome.pointer = moved->position;
            chrome.needs_redraw = true;
            if (session_takes_input()) {
                route_pointer_moved(session_fields(), chrome.pointer);
            }
        }
        if (model.focused_field && chrome.press && chrome.press->field == model.focused_field) {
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
        } else if (!model.confirmation && model.view.is<AppView::Form>()) {
            scroll_form(*wheel);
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
    // The notice banner takes the clicks it covers: nothing beneath it answers.
    const bool covered = shielded(chrome, button.position);
    if (session_takes_input() && !covered &&
        route_pointer_button(session_fields(), chrome.pointer, button.button, button.pressed)) {
        return;  // over a connected device's surface
    }
    if (button.button != orvo_ui::PointerButton::Left) {
        return;
    }
    if (button.pressed) {
        press_left(button);
    } else {
        release_left(button);
    }
}

std::optional<ShellMessage> RemoteApp::region_under(orvo_ui::Point position) const {
    // The topmost region, unless the banner lies over it there.
    if (const auto index = remote::region_under(chrome, position)) {
        return chrome.hit_regions[*index].message;
    }
    return std::nullopt;
}

bool RemoteApp::beside_narrow_pane(orvo_ui::Point position) const {
    const orvo_ui::Point at{position.x - chrome.bounds.left, position.y - chrome.bounds.top};
    return chrome.nav.narrow && nav_pane_open() && at.x >= kRailWidth && !kMenuButton.contains(at);
}

void RemoteApp::press_left(const orvo_ui::PointerButtonEvent& button) {
    chrome.press = PointerPress{button.position, region_under(button.position), std::nullopt};
    if (model.confirmation || shielded(chrome, button.position)) {
        return;
    }
    // A press in a field focuses it and starts a caret move or a selection there; the drag and
    // the release stay with that field wherever they go.
    const auto* field =
        chrome.press->target ? std::get_if<msg::FocusField>(&*chrome.press->target) : nullptr;
    if (field != nullptr && model.focused_field != field->field) {
        handle(*chrome.press->target);
    }
    if (field == nullptr &&
        !(model.focused_field && input(*model.focused_field).rect().contains(button.position))) {
        return;
    }
    chrome.press->field = model.focused_field;
    edit_focused_field(orvo_ui::InputEvent{button});
}

void RemoteApp::release_left(const orvo_ui::PointerButtonEvent& button) {
    // A release whose press went elsewhere (the remote surface, or a view since left) does
    // nothing: a click is a press and a release on the same target.
    const std::optional<PointerPress> press = std::exchange(chrome.press, std::nullopt);
    if (!press) {
        return;
    }
    if (press->field) {
        if (model.focused_field == press->field) {
            edit_focused_field(orvo_ui::InputEvent{button});
        }
        return;
    }
    // In a narrow window an open pane closes at a click beside it.
    if (!model.confirmation && beside_narrow_pane(press->at) &&
        beside_narrow_pane(button.position)) {
        chrome.nav.nav_open = false;
        chrome.needs_redraw = true;
        return;
    }
    if (shielded(chrome, button.position)) {
        return;  // the banner takes the click
    }
    const std::optional<ShellMessage> target = region_under(button.position);
    if (target != press->target) {
        return;
    }
    if (!target) {
        // A click on nothing puts the keyboard focus away.
        if (!model.confirmation && (model.focused_field || model.focused_choice)) {
            release_focus();
            chrome.needs_redraw = true;
        }
        return;
    }
    // With a dialog open only its own buttons answer.
    if (model.confirmation && !std::holds_alternative<msg::Confirm>(*target) &&
        !std::holds_alternative<msg::CancelConfirmation>(*target)) {
        return;
    }
    handle(*target);
}

void RemoteApp::key_event(const KeyEvent& key) {
    if (session_takes_input() && route_device_key(session_fields(), key)) {
        return;
    }
    if (model.confirmation) {
        if (acts_once(key)) {
            if (key.pressed && !key.repeat) {
                handle(key.key == NamedKey::Enter ? ShellMessage{msg::Confirm{}}
                                                  : ShellMessage{msg::CancelConfirmation{}});
            }
            return;
        }
        edit_focused_field(orvo_ui::InputEvent{key});
        return;
    }
    if (const char letter = ctrl_letter(key)) {
        if (letter == 'n' || letter == 'f' || letter == 'w') {
            if (!key.pressed || key.repeat) {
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
    if (key.pressed && !key.repeat && key.key == NamedKey::Escape && slot.fullscreen &&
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
    if (key.pressed && key.repeat && acts_once(key)) {
        return;  // held down, it already acted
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
            // The search field has no use for them: they walk the rows it leaves.
            if (!list || (model.focused_field && model.focused_field != FieldId::Search)) {
                return false;
            }
            move_selection(key.key == NamedKey::ArrowDown ? 1 : -1);
            return true;
        case NamedKey::Enter:
            if (list) {
                if (const auto shown = shown_selection()) {
                    handle(msg::RequestConnect{*shown});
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
        if (field == FieldId::Search) {
            follow_search();
        }
        return;
    }
    const std::string digits = port_digits(widget.text());
    model_text(field) = digits;
    if (digits != widget.text()) {
        widget.set_text(digits);
        widget.set_cursor_pos(digits.size());
    }
}

void RemoteApp::pointer_left() {
    chrome.pointer = kPointerAway;
    chrome.tooltip.leave();
    chrome.needs_redraw = true;
}

std::optional<orvo_ui::Rect> RemoteApp::text_caret() const {
    if (!model.focused_field) {
        return std::nullopt;
    }
    return chrome.inputs[static_cast<std::size_t>(*model.focused_field)].caret_rect();
}

}  // namespace remote
