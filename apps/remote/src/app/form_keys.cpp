// The connection form's own keys: Tab walks the fields the kind shows. Enter and Escape are the
// shell's bindings, and everything else goes to the focused field.

#include "app/remote_app.hpp"

namespace remote {

bool RemoteApp::form_key(const orvo_ui::KeyEvent& key) {
    if (key.key != orvo_ui::NamedKey::Tab || !key.pressed) {
        return false;
    }
    const auto& mods = key.modifiers;
    if (mods.ctrl || mods.alt || mods.command) {
        return false;
    }
    // Shift+Tab is taken without moving: the order runs one way only, and a text field must not
    // see the key either.
    if (!mods.shift) {
        const FieldId next = next_tab_field(model.form.kind, model.focused_field);
        handle(msg::FocusField{next});
        // Arriving by keyboard selects the text, so that typing replaces it.
        input(next).select_all();
    }
    return true;
}

}  // namespace remote
