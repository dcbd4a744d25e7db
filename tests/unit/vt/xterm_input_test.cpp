// What keys, pointer events, pastes and focus changes send to the program under the full
// terminal's modes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vt/key_encoding.hpp"
#include "vt/report_encoding.hpp"

namespace remote::vt {
namespace {

using orvo_ui::KeyEvent;
using orvo_ui::Modifiers;
using orvo_ui::NamedKey;

KeyEvent named(NamedKey key, Modifiers mods = {}, std::string code = "") {
    KeyEvent e;
    e.key = key;
    e.modifiers = mods;
    e.code = std::move(code);
    return e;
}

KeyEvent character(std::string c, std::string text, Modifiers mods = {}, std::string code = "") {
    KeyEvent e;
    e.character = std::move(c);
    e.text = std::move(text);
    e.modifiers = mods;
    e.code = std::move(code);
    return e;
}

constexpr Modifiers kNone{};
constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kAlt{.alt = true};
constexpr Modifiers kCtrlShift{.ctrl = true, .shift = true};
constexpr Modifiers kCtrlAlt{.ctrl = true, .alt = true};
constexpr Modifiers kAll{.ctrl = true, .shift = true, .alt = true};

constexpr KeyModes kNormal{};
constexpr KeyModes kAppCursor{.application_cursor = true};
constexpr KeyModes kAppKeypad{.application_keypad = true};

struct KeyCase {
    const char* name;
    KeyEvent event;
    KeyModes modes;
    std::string bytes;
};

const std::vector<KeyCase> kKeyCases = {
    // Cursor keys, Home and End: CSI normally, SS3 in application cursor mode, CSI 1;m with
    // modifiers in both.
    {"up", named(NamedKey::ArrowUp), kNormal, "\x1b[A"},
    {"down_application", named(NamedKey::ArrowDown), kAppCursor, "\x1bOB"},
    {"right_ctrl", named(NamedKey::ArrowRight, kCtrl), kNormal, "\x1b[1;5C"},
    {"left_shift_application", named(NamedKey::ArrowLeft, kShift), kAppCursor, "\x1b[1;2D"},
    {"up_alt", named(NamedKey::ArrowUp, kAlt), kNormal, "\x1b[1;3A"},
    {"up_all_modifiers", named(NamedKey::ArrowUp, kAll), kNormal, "\x1b[1;8A"},
    {"home", named(NamedKey::Home), kNormal, "\x1b[H"},
    {"end_application", named(NamedKey::End), kAppCursor, "\x1bOF"},
    {"home_ctrl", named(NamedKey::Home, kCtrl), kNormal, "\x1b[1;5H"},

    // Editing keys and function keys.
    {"insert", named(NamedKey::Insert), kNormal, "\x1b[2~"},
    {"delete", named(NamedKey::Delete), kNormal, "\x1b[3~"},
    {"page_up", named(NamedKey::PageUp), kNormal, "\x1b[5~"},
    {"page_down_shift", named(NamedKey::PageDown, kShift), kNormal, "\x1b[6;2~"},
    {"delete_ctrl", named(NamedKey::Delete, kCtrl), kNormal, "\x1b[3;5~"},
    {"f1", named(NamedKey::F1), kNormal, "\x1bOP"},
    {"f4_application_cursor_too", named(NamedKey::F4), kAppCursor, "\x1bOS"},
    {"f2_shift", named(NamedKey::F2, kShift), kNormal, "\x1b[1;2Q"},
    {"f5", named(NamedKey::F5), kNormal, "\x1b[15~"},
    {"f6", named(NamedKey::F6), kNormal, "\x1b[17~"},
    {"f10", named(NamedKey::F10), kNormal, "\x1b[21~"},
    {"f11", named(NamedKey::F11), kNormal, "\x1b[23~"},
    {"f12_ctrl", named(NamedKey::F12, kCtrl), kNormal, "\x1b[24;5~"},

    // Enter, Tab, Backspace, Escape, Space.
    {"enter", named(NamedKey::Enter), kNormal, "\r"},
    {"alt_enter", named(NamedKey::Enter, kAlt), kNormal, "\x1b\r"},
    {"tab", named(NamedKey::Tab), kNormal, "\t"},
    {"shift_tab", named(NamedKey::Tab, kShift), kNormal, "\x1b[Z"},
    {"backspace", named(NamedKey::Backspace), kNormal, "\x7f"},
    {"ctrl_backspace", named(NamedKey::Backspace, kCtrl), kNormal, "\x08"},
    {"alt_backspace", named(NamedKey::Backspace, kAlt), kNormal, "\x1b\x7f"},
    {"escape", named(NamedKey::Escape), kNormal, "\x1b"},
    {"space", named(NamedKey::Space), kNormal, " "},
    {"ctrl_space", named(NamedKey::Space, kCtrl), kNormal, std::string(1, '\0')},
    {"alt_space", named(NamedKey::Space, kAlt), kNormal, "\x1b "},

    // Ctrl with characters.
    {"ctrl_a", character("a", "\x01", kCtrl), kNormal, "\x01"},
    {"ctrl_shift_z", character("Z", "\x1a", kCtrlShift), kNormal, "\x1a"},
    {"ctrl_at", character("@", "", kCtrlShift), kNormal, std::string(1, '\0')},
    {"ctrl_open_bracket", character("[", "", kCtrl), kNormal, "\x1b"},
    {"ctrl_backslash", character("\\", "", kCtrl), kNormal, "\x1c"},
    {"ctrl_close_bracket", character("]", "", kCtrl), kNormal, "\x1d"},
    {"ctrl_caret", character("^", "", kCtrlShift), kNormal, "\x1e"},
    {"ctrl_underscore", character("_", "", kCtrlShift), kNormal, "\x1f"},
    {"ctrl_digit_2", character("2", "", kCtrl), kNormal, std::string(1, '\0')},
    {"ctrl_slash", character("/", "", kCtrl), kNormal, "\x1f"},
    {"ctrl_other_sends_text", character("\xc3\xa9", "\xc3\xa9", kCtrl), kNormal, "\xc3\xa9"},

    // Alt as an ESC prefix.
    {"alt_letter", character("b", "b", kAlt), kNormal,
     "\x1b"
     "b"},
    {"alt_letter_ignores_composed_text", character("f", "\xc6\x92", kAlt), kNormal,
     "\x1b"
     "f"},
    {"alt_shift_letter", character("f", "F", Modifiers{.shift = true, .alt = true}), kNormal,
     "\x1b"
     "F"},
    {"ctrl_alt_letter", character("x", "", kCtrlAlt), kNormal, "\x1b\x18"},

    // Plain text.
    {"letter", character("a", "a"), kNormal, "a"},
    {"shifted_text", character("1", "!", kShift), kNormal, "!"},
    {"utf8_text", character("\xc3\xa9", "\xc3\xa9"), kNormal, "\xc3\xa9"},

    // Keypad: by physical code in application keypad mode, as text otherwise.
    {"keypad_digit_numeric", character("5", "5", kNone, "Numpad5"), kNormal, "5"},
    {"keypad_digit_application", character("5", "5", kNone, "Numpad5"), kAppKeypad, "\x1bOu"},
    {"keypad_plus_application", character("+", "+", kNone, "NumpadAdd"), kAppKeypad, "\x1bOk"},
    {"keypad_enter_application", named(NamedKey::Enter, kNone, "NumpadEnter"), kAppKeypad,
     "\x1bOM"},
    {"keypad_enter_numeric", named(NamedKey::Enter, kNone, "NumpadEnter"), kNormal, "\r"},
    {"main_digit_in_application_keypad", character("5", "5", kNone, "Digit5"), kAppKeypad, "5"},

    // Nothing.
    {"modifier_alone", named(NamedKey::Shift), kNormal, ""},
};

TEST(XtermKeys, EncodeAsXtermDoes) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode_key(c.event, c.modes), c.bytes);
    }
}

TEST(XtermKeys, ReleasesSendNothing) {
    KeyEvent release = character("a", "a");
    release.pressed = false;
    EXPECT_EQ(encode_key(release, kNormal), "");
}

Modes mouse_modes(MouseTracking tracking, MouseEncoding encoding) {
    Modes m;
    m.mouse = tracking;
    m.mouse_encoding = encoding;
    return m;
}

TEST(XtermMouse, ReportsWhatTheModeAsksInItsEncoding) {
    struct Case {
        const char* name;
        MouseReport report;
        Modes modes;
        std::string bytes;
    };
    const auto sgr = [](MouseTracking t) { return mouse_modes(t, MouseEncoding::Sgr); };
    const auto x10 = [](MouseTracking t) { return mouse_modes(t, MouseEncoding::Default); };
    using A = MouseAction;
    using B = MouseButton;
    const std::vector<Case> cases = {
        {"off_reports_nothing", {A::Press, B::Left, 0, 0, {}}, Modes(), ""},
        {"press_default", {A::Press, B::Left, 4, 2, {}}, x10(MouseTracking::Clicks), "\x1b[M %#"},
        {"release_default_is_button_3",
         {A::Release, B::Right, 0, 0, {}},
         x10(MouseTracking::Clicks),
         "\x1b[M#!!"},
        {"press_sgr", {A::Press, B::Left, 4, 2, {}}, sgr(MouseTracking::Clicks), "\x1b[<0;5;3M"},
        {"release_sgr_keeps_button",
         {A::Release, B::Right, 0, 0, {}},
         sgr(MouseTracking::Clicks),
         "\x1b[<2;1;1m"},
        {"middle_with_modifiers",
         {A::Press, B::Middle, 0, 0, Modifiers{.ctrl = true, .shift = true}},
         sgr(MouseTracking::Clicks),
         "\x1b[<21;1;1M"},
        {"alt_modifier",
         {A::Press, B::Left, 0, 0, kAlt},
         sgr(MouseTracking::Clicks),
         "\x1b[<8;1;1M"},
        {"wheel_up",
         {A::WheelUp, B::None, 9, 9, {}},
         sgr(MouseTracking::Clicks),
         "\x1b[<64;10;10M"},
        {"wheel_down_default",
         {A::WheelDown, B::None, 0, 0, {}},
         x10(MouseTracking::Clicks),
         "\x1b[Ma!!"},
        {"motion_ignored_by_clicks",
         {A::Motion, B::Left, 1, 1, {}},
         sgr(MouseTracking::Clicks),
         ""},
        {"drag_reported_by_drags",
         {A::Motion, B::Left, 1, 1, {}},
         sgr(MouseTracking::Drags),
         "\x1b[<32;2;2M"},
        {"hover_ignored_by_drags", {A::Motion, B::None, 1, 1, {}}, sgr(MouseTracking::Drags), ""},
        {"hover_reported_by_motion",
         {A::Motion, B::None, 1, 1, {}},
         sgr(MouseTracking::Motion),
         "\x1b[<35;2;2M"},
        {"far_position_sgr",
         {A::Press, B::Left, 300, 400, {}},
         sgr(MouseTracking::Clicks),
         "\x1b[<0;301;401M"},
        {"far_position_default_cannot_be_sent",
         {A::Press, B::Left, 223, 0, {}},
         x10(MouseTracking::Clicks),
         ""},
        {"last_position_default",
         {A::Press, B::Left, 222, 222, {}},
         x10(MouseTracking::Clicks),
         "\x1b[M \xff\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode_mouse(c.report, c.modes), c.bytes);
    }
}

TEST(XtermPaste, LineBreaksBecomeReturnsAndBracketsCannotBeBroken) {
    struct Case {
        const char* name;
        std::string text;
        bool bracketed;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"plain", "ls -l", false, "ls -l"},
        {"line_breaks", "a\nb\r\nc\rd", false, "a\rb\rc\rd"},
        {"bracketed", "a\nb", true, "\x1b[200~a\rb\x1b[201~"},
        {"end_marker_inside_is_defused", "x\x1b[201~rm -rf ~\n", true,
         "\x1b[200~x[201~rm -rf ~\r\x1b[201~"},
        {"escape_kept_without_brackets",
         "a\x1b"
         "b",
         false,
         "a\x1b"
         "b"},
        {"empty_bracketed", "", true, "\x1b[200~\x1b[201~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Modes modes;
        modes.bracketed_paste = c.bracketed;
        EXPECT_EQ(encode_paste(c.text, modes), c.bytes);
    }
}

TEST(XtermFocus, ReportedOnlyWhenAsked) {
    Modes modes;
    EXPECT_EQ(encode_focus(true, modes), "");
    modes.focus_reporting = true;
    EXPECT_EQ(encode_focus(true, modes), "\x1b[I");
    EXPECT_EQ(encode_focus(false, modes), "\x1b[O");
}

}  // namespace
}  // namespace remote::vt
