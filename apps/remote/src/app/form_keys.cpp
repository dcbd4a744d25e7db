// The connection form's own keys: Tab walks the text fields and the two segmented controls the
// kind shows, and a focused control changes with Left, Right and Space. Enter and Escape are the
// shell's bindings, and everything else goes to the focused field.

#include "app/remote_app.hpp"

namespace remote {
namespace {

using orvo_ui::KeyEvent;
using orvo_ui::NamedKey;

bool plain(const KeyEvent& key) {
    const auto& mods = key.modifiers;
    return !mods.ctrl && !mods.alt && !mods.command;
}

// -1 for Left, +1 for Right and Space, 0 for any other key.
int choice_step(const KeyEvent& key) {
    if (key.key == NamedKey::ArrowLeft)
        return -1;
    if (key.key == NamedKey::ArrowRight || key.key == NamedKey::Space)
        return 1;
    if (key.key == NamedKey::None && key.character == " ")
        return 1;
    return 0;
}

}  // namespace

bool RemoteApp::form_key(const KeyEvent& key) {
    if (!key.pressed || !plain(key)) {
        return false;
    }
    if (key.key == NamedKey::Tab) {
        // Shift+Tab is taken without moving: the order runs one way only, and a text field must
        // not see the key either.
        if (!key.modifiers.shift) {
            tab_to_next_stop();
        }
        return true;
    }
    if (!model.focused_choice || key.modifiers.shift) {
        return false;
    }
    const int step = choice_step(key);
    if (step == 0) {
        return false;
    }
    step_focused_choice(step);
    return true;
}

void RemoteApp::tab_to_next_stop() {
    std::optional<FormStop> current;
    if (model.focused_field) {
        current = *model.focused_field;
    } else if (model.focused_choice) {
        current = *model.focused_choice;
    }
    const FormStop next = next_tab_stop(model.form.kind, current);
    if (const auto* choice = std::get_if<FormChoice>(&next)) {
        focus_choice(*choice);
        chrome.needs_redraw = true;
        return;
    }
    const FieldId field = std::get<FieldId>(next);
    handle(msg::FocusField{field});
    // Arriving by keyboard selects the text, so that typing replaces it.
    input(field).select_all();
}

void RemoteApp::step_focused_choice(int step) {
    // The same messages a click on a segment sends.
    if (model.focused_choice == FormChoice::Protocol) {
        handle(msg::SetKind{
            step_choice(std::span<const ConnectionKind>(kOfferedKinds), model.form.kind, step)});
        return;
    }
    const auto allowed = allowed_auth_methods(model.form.kind);
    if (!allowed.empty()) {
        handle(
            msg::SetAuth{step_choice(std::span<const AuthMethod>(allowed), model.form.auth, step)});
    }
}

}  // namespace remote
