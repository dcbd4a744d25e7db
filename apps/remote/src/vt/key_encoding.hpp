#pragma once
// The bytes a key press sends to a terminal session.

#include <string>

#include "platform/input.hpp"

namespace remote {

// The bytes for one key event; empty when the key sends nothing (including key releases).
// This is the small screen's fixed encoding.
std::string encode_key(const orvo_ui::KeyEvent& event);

namespace vt {

// The terminal modes that change what keys send.
struct KeyModes {
    bool application_cursor = false;  // arrows, Home and End as ESC O x
    bool application_keypad = false;  // keypad keys (by their "Numpad..." code) as ESC O x

    bool operator==(const KeyModes&) const = default;
};

// xterm's encoding: modifiers as CSI 1;m x and CSI n;m ~ (m = 1 + Shift + 2·Alt + 4·Ctrl),
// F1–F12, Insert, Delete, Home, End, Page Up / Down, Shift+Tab as CSI Z, Alt as an ESC prefix,
// Ctrl with letters, @ [ \ ] ^ _ and Space as C0 codes. Empty when the key sends nothing.
std::string encode_key(const orvo_ui::KeyEvent& event, const KeyModes& modes);

}  // namespace vt
}  // namespace remote
