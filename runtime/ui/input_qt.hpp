#pragma once
// Turns the window system's Qt events into the application's InputEvent values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/ui/input.hpp"
#include "runtime/ui/key_codes.hpp"

class QEvent;
class QInputMethodEvent;
class QInputMethodQueryEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace orvo_ui {

// Press, release, double click (reported as a press) and move; nothing for other types.
std::optional<InputEvent> input_from_qt_mouse(const QMouseEvent& event);

// Pixel deltas when the device reports them (touchpads), else lines: one notch is 120
// eighths of a degree. `scale` is the window's device pixel ratio.
std::optional<InputEvent> input_from_qt_wheel(const QWheelEvent& event, double scale);

// Physical code from the native scan code (X keycodes are evdev codes plus 8); events
// without a scan code (synthesised ones) get the code of the key on a US layout. The produced
// text never holds control characters: Enter, Tab or Escape produce none, and a character key
// held with Ctrl produces its own character (Ctrl+C gives "c", not 0x03).
std::optional<InputEvent> input_from_qt_key(const QKeyEvent& event);

// X reports a held key as pairs of a release and a press stamped with the same time. Qt marks
// them as auto-repeats only when it finds the press already queued behind the release, which a
// busy client misses. This remembers the last release and marks a press of the same key at the
// same instant as a repeat, so that a held key cannot pass for a new press.
class KeyRepeatTracker {
  public:
    // Notes a key event of the window with the window system's time stamp (milliseconds; 0
    // when unknown), and sets `repeat` on a press that repeats the last release.
    void note(KeyEvent& key, std::uint64_t timestamp);

  private:
    struct Release {
        std::string code;
        std::uint64_t at = 0;
    };
    std::optional<Release> last_release_;
};

// Only committed text; nothing when the event carries only a preedit string.
std::optional<InputEvent> input_from_qt_input_method(const QInputMethodEvent& event);

// Everything one input method event says, in order: the committed text when there is some,
// then the text being composed now (empty when the composition ended). Each event restates the
// whole composition, so the receiver replaces what it showed before.
std::vector<InputEvent> input_method_events(const QInputMethodEvent& event);

// Answers an input method's query for the window: whether text input is accepted (a text
// field has focus) and where the caret is, in logical pixels, so that the candidate window
// opens next to it. Without this answer Qt sends no QInputMethodEvent at all.
void answer_input_method_query(QInputMethodQueryEvent& query, bool accepts_text, Rect caret);

// Dispatches on the event type; nothing for events that are not input. Leaving the window
// becomes PointerLeft.
std::optional<InputEvent> input_from_qt(const QEvent& event, double scale);

// The logical named key of a Qt::Key value; NamedKey::None for character keys and
// NamedKey::Other for keys without a name of ours.
NamedKey named_key_from_qt(int qt_key);

}  // namespace orvo_ui
