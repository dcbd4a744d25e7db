#pragma once
// Key events as the window delivers them, for the shell's tests.

#include <initializer_list>
#include <string>
#include <vector>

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

// `keys` followed by `more`, for tables of key sequences that share a beginning.
inline std::vector<orvo_ui::KeyEvent> then(std::vector<orvo_ui::KeyEvent> keys,
                                           std::initializer_list<orvo_ui::KeyEvent> more) {
    keys.insert(keys.end(), more);
    return keys;
}

}  // namespace remote::testing
