#include "input_injection.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>

namespace remote::device_agent {
namespace {

// Xlib's default handler ends the process on any protocol error; a request the server refuses
// (a key code its map lacks) must only be lost, not take the stream down with it.
int ignore_protocol_error(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

struct InputInjection::State {
    Display* display = nullptr;
    Size size;
    KeyCodeRange keys;

    ~State() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

std::variant<InputInjection, std::string> InputInjection::open(const std::string& name) {
    XSetErrorHandler(ignore_protocol_error);
    auto state = std::make_unique<State>();
    state->display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (state->display == nullptr) {
        const char* shown = name.empty() ? std::getenv("DISPLAY") : name.c_str();
        return std::string("cannot open the X display ") + (shown ? shown : "(DISPLAY is not set)");
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(state->display, &event_base, &error_base, &major, &minor)) {
        return std::string("the X display has no XTest extension, so input cannot be applied");
    }
    const int screen = DefaultScreen(state->display);
    state->size = Size{static_cast<std::uint32_t>(DisplayWidth(state->display, screen)),
                       static_cast<std::uint32_t>(DisplayHeight(state->display, screen))};
    int min_code = 8, max_code = 255;
    XDisplayKeycodes(state->display, &min_code, &max_code);
    state->keys =
        KeyCodeRange{static_cast<std::uint8_t>(min_code), static_cast<std::uint8_t>(max_code)};
    return InputInjection(std::move(state));
}

InputInjection::InputInjection(std::unique_ptr<State> state) : state_(std::move(state)) {}
InputInjection::InputInjection(InputInjection&&) noexcept = default;
InputInjection& InputInjection::operator=(InputInjection&&) noexcept = default;
InputInjection::~InputInjection() = default;

void InputInjection::inject(const FakeInput& input) {
    Display* d = state_->display;
    if (const auto* motion = std::get_if<FakeMotion>(&input)) {
        XTestFakeMotionEvent(d, DefaultScreen(d), motion->x, motion->y, CurrentTime);
    } else if (const auto* key = std::get_if<FakeKey>(&input)) {
        XTestFakeKeyEvent(d, key->keycode, key->pressed ? True : False, CurrentTime);
    } else if (const auto* button = std::get_if<FakeButton>(&input)) {
        XTestFakeButtonEvent(d, button->button, button->pressed ? True : False, CurrentTime);
    }
    // A round trip: the event has been applied before the next record or anyone else looks.
    XSync(d, False);
}

Size InputInjection::display_size() const {
    return state_->size;
}

KeyCodeRange InputInjection::key_codes() const {
    return state_->keys;
}

bool InputInjection::evdev_keymap() const {
    const auto a = x_key_code(30, state_->keys);
    return a && XkbKeycodeToKeysym(state_->display, *a, 0, 0) == XK_a;
}

}  // namespace remote::device_agent
