#pragma once
// Key events as the window delivers them, for the shell's tests.

#include <string>

#include "platform.hpp"

namespace remote::testing {

// A named key (Enter, Tab, arrows…), with Shift when asked.
inline orvo_ui::KeyEvent named(orvo_ui::NamedKey key, bool shift = false) {
    orvo_ui::KeyEvent e;
    e.key = key;
    e.modifiers.shift = shift;
    return e;
}

// A printable key; with Ctrl it is a shortcut and types no text.
inline orvo_ui::KeyEvent character(std::string c, bool ctrl = false) {
    orvo_ui::KeyEvent e;
    e.character = c;
    e.text = ctrl ? "" : c;
    e.modifiers.ctrl = ctrl;
    return e;
}

}  // namespace remote::testing
