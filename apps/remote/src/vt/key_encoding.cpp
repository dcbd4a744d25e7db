#include "vt/key_encoding.hpp"

#include <optional>
#include <string>
#include <utility>

namespace remote {

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Fixed sequences of the named keys that have one; nullptr for the others.
const char* named_key_bytes(orvo_ui::NamedKey key) {
    using orvo_ui::NamedKey;
    switch (key) {
        case NamedKey::Enter:
            return "\r";
        case NamedKey::Tab:
            return "\t";
        case NamedKey::Space:
            return " ";
        case NamedKey::Backspace:
            return "\x7f";
        case NamedKey::Escape:
            return "\x1b";
        case NamedKey::ArrowUp:
            return "\x1b[A";
        case NamedKey::ArrowDown:
            return "\x1b[B";
        case NamedKey::ArrowRight:
            return "\x1b[C";
        case NamedKey::ArrowLeft:
            return "\x1b[D";
        case NamedKey::Home:
            return "\x1b[H";
        case NamedKey::End:
            return "\x1b[F";
        case NamedKey::Delete:
            return "\x1b[3~";
        default:
            return nullptr;
    }
}

}  // namespace

std::string encode_key(const orvo_ui::KeyEvent& event) {
    if (!event.pressed) {
        return {};
    }
    if (event.key != orvo_ui::NamedKey::None) {
        if (const char* bytes = named_key_bytes(event.key)) {
            return bytes;
        }
        return event.text;
    }
    if (event.modifiers.ctrl && !event.character.empty() && is_ascii_letter(event.character[0])) {
        return std::string(1, static_cast<char>(event.character[0] & 0x1F));
    }
    if (!event.text.empty()) {
        return event.text;
    }
    return event.character;
}

}  // namespace remote

namespace remote::vt {

namespace {

using orvo_ui::KeyEvent;
using orvo_ui::NamedKey;

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4; 1 means none.
int modifier_parameter(const orvo_ui::Modifiers& m) {
    return 1 + (m.shift ? 1 : 0) + (m.alt ? 2 : 0) + (m.ctrl ? 4 : 0);
}

// Keys written as ESC [ x or ESC O x (cursor keys, Home, End, F1–F4).
struct LetterKey {
    NamedKey key;
    char letter;
    bool follows_cursor_mode;  // ESC O x in application cursor mode
    bool always_ss3;           // F1–F4: ESC O x without modifiers whatever the mode
};

constexpr LetterKey kLetterKeys[] = {
    {NamedKey::ArrowUp, 'A', true, false},    {NamedKey::ArrowDown, 'B', true, false},
    {NamedKey::ArrowRight, 'C', true, false}, {NamedKey::ArrowLeft, 'D', true, false},
    {NamedKey::Home, 'H', true, false},       {NamedKey::End, 'F', true, false},
    {NamedKey::F1, 'P', false, true},         {NamedKey::F2, 'Q', false, true},
    {NamedKey::F3, 'R', false, true},         {NamedKey::F4, 'S', false, true},
};

// Keys written as ESC [ n ~.
struct TildeKey {
    NamedKey key;
    int number;
};

constexpr TildeKey kTildeKeys[] = {
    {NamedKey::Insert, 2}, {NamedKey::Delete, 3}, {NamedKey::PageUp, 5}, {NamedKey::PageDown, 6},
    {NamedKey::F5, 15},    {NamedKey::F6, 17},    {NamedKey::F7, 18},    {NamedKey::F8, 19},
    {NamedKey::F9, 20},    {NamedKey::F10, 21},   {NamedKey::F11, 23},   {NamedKey::F12, 24},
};

// Keypad keys in application keypad mode, by their physical code.
struct KeypadKey {
    const char* code;
    char letter;
};

constexpr KeypadKey kKeypadKeys[] = {
    {"Numpad0", 'p'},        {"Numpad1", 'q'},        {"Numpad2", 'r'},       {"Numpad3", 's'},
    {"Numpad4", 't'},        {"Numpad5", 'u'},        {"Numpad6", 'v'},       {"Numpad7", 'w'},
    {"Numpad8", 'x'},        {"Numpad9", 'y'},        {"NumpadDecimal", 'n'}, {"NumpadAdd", 'k'},
    {"NumpadSubtract", 'm'}, {"NumpadMultiply", 'j'}, {"NumpadDivide", 'o'},  {"NumpadEnter", 'M'},
    {"NumpadEqual", 'X'},
};

std::string with_alt(const orvo_ui::Modifiers& m, std::string bytes) {
    if (m.alt && !bytes.empty()) {
        bytes.insert(bytes.begin(), '\x1b');
    }
    return bytes;
}

std::optional<std::string> letter_key(const KeyEvent& event, const KeyModes& modes) {
    for (const LetterKey& k : kLetterKeys) {
        if (k.key != event.key) {
            continue;
        }
        const int m = modifier_parameter(event.modifiers);
        if (m != 1) {
            return "\x1b[1;" + std::to_string(m) + k.letter;
        }
        const bool ss3 = k.always_ss3 || (k.follows_cursor_mode && modes.application_cursor);
        return std::string(ss3 ? "\x1bO" : "\x1b[") + k.letter;
    }
    return std::nullopt;
}

std::optional<std::string> tilde_key(const KeyEvent& event) {
    for (const TildeKey& k : kTildeKeys) {
        if (k.key != event.key) {
            continue;
        }
        const int m = modifier_parameter(event.modifiers);
        std::string out = "\x1b[" + std::to_string(k.number);
        if (m != 1) {
            out += ';' + std::to_string(m);
        }
        return out + '~';
    }
    return std::nullopt;
}

std::optional<std::string> keypad_key(const KeyEvent& event, const KeyModes& modes) {
    if (!modes.application_keypad) {
        return std::nullopt;
    }
    for (const KeypadKey& k : kKeypadKeys) {
        if (event.code == k.code) {
            return std::string("\x1bO") + k.letter;
        }
    }
    return std::nullopt;
}

// The other named keys: Enter, Tab, Backspace, Escape, Space.
std::optional<std::string> plain_named_key(const KeyEvent& event) {
    const orvo_ui::Modifiers& m = event.modifiers;
    switch (event.key) {
        case NamedKey::Enter:
            return with_alt(m, "\r");
        case NamedKey::Tab:
            if (m.shift) {
                return std::string("\x1b[Z");
            }
            return with_alt(m, "\t");
        case NamedKey::Backspace:
            return with_alt(m, m.ctrl ? "\x08" : "\x7f");
        case NamedKey::Escape:
            return with_alt(m, "\x1b");
        case NamedKey::Space:
            return with_alt(m, m.ctrl ? std::string(1, '\0') : std::string(" "));
        default:
            return std::nullopt;
    }
}

// The C0 code Ctrl gives a character, as xterm: letters, @ [ \ ] ^ _ and their unshifted
// digits 2 to 8, Space, / and ?.
std::optional<char> control_code(char c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<char>(c - 'a' + 1);
    }
    if (c >= '@' && c <= '_') {  // @ A-Z [ \ ] ^ _
        return static_cast<char>(c - '@');
    }
    switch (c) {
        case ' ':
        case '2':
            return '\0';
        case '3':
            return '\x1b';
        case '4':
            return '\x1c';
        case '5':
            return '\x1d';
        case '6':
            return '\x1e';
        case '7':
        case '/':
            return '\x1f';
        case '8':
        case '?':
            return '\x7f';
        default:
            return std::nullopt;
    }
}

std::string character_key(const KeyEvent& event) {
    const orvo_ui::Modifiers& m = event.modifiers;
    if (m.ctrl && event.character.size() == 1) {
        if (const auto code = control_code(event.character[0])) {
            return with_alt(m, std::string(1, *code));
        }
    }
    std::string text = !event.text.empty() ? event.text : event.character;
    // With Alt the key's own character goes after ESC (the text the system made of Alt may be
    // some other symbol).
    if (m.alt && !event.character.empty()) {
        text = event.character;
        if (m.shift && text.size() == 1 && text[0] >= 'a' && text[0] <= 'z') {
            text[0] = static_cast<char>(text[0] - 'a' + 'A');
        }
    }
    return with_alt(m, std::move(text));
}

}  // namespace

std::string encode_key(const KeyEvent& event, const KeyModes& modes) {
    if (!event.pressed) {
        return {};
    }
    if (auto keypad = keypad_key(event, modes)) {
        return *keypad;
    }
    if (event.key == NamedKey::None) {
        return character_key(event);
    }
    if (auto bytes = letter_key(event, modes)) {
        return *bytes;
    }
    if (auto bytes = tilde_key(event)) {
        return *bytes;
    }
    if (auto bytes = plain_named_key(event)) {
        return *bytes;
    }
    return event.text;
}

}  // namespace remote::vt
