#pragma once
// Putting translated input into the X server with the XTest extension: the events arrive as if
// from the real keyboard and pointer, so every application on the display sees them.

#include <memory>
#include <string>
#include <variant>

#include "input_mapping.hpp"

namespace remote::device_agent {

class InputInjection {
  public:
    // Connects to the display (an empty name means $DISPLAY) and checks that XTest is there.
    static std::variant<InputInjection, std::string> open(const std::string& display);

    InputInjection(InputInjection&&) noexcept;
    InputInjection& operator=(InputInjection&&) noexcept;
    InputInjection(const InputInjection&) = delete;
    InputInjection& operator=(const InputInjection&) = delete;
    ~InputInjection();

    // Sends the event and waits until the server has applied it.
    void inject(const FakeInput& input);

    Size display_size() const;
    KeyCodeRange key_codes() const;
    // False when the server's keyboard map does not put the letter A on evdev's key (30 + 8),
    // so that keys would arrive as other keys.
    bool evdev_keymap() const;

  private:
    struct State;
    explicit InputInjection(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace remote::device_agent
