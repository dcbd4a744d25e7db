#pragma once
// Grabbing the whole screen of an X display. With MIT-SHM the server writes the picture into a
// shared memory segment (no copy through the socket); when the extension is missing or refuses
// (a display on another machine), plain GetImage serves, more slowly, and `shared_memory()`
// says which one is in use.
//
// Only the common true-colour layout is accepted: 24-bit depth stored in 32 bits per pixel with
// red, green and blue in the masks 0xff0000, 0xff00, 0xff. Anything else is refused when the
// capture opens, with a text naming what the server offers.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "input_mapping.hpp"

namespace remote::device_agent {

// How the four bytes of a pixel lie in memory.
enum class PixelLayout {
    Bgrx,  // least significant byte first: blue, green, red, unused
    Xrgb,  // most significant byte first: unused, red, green, blue
};

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// One captured picture. The bytes belong to the capture and stay valid until its next grab.
struct CapturedFrame {
    Size size;
    std::size_t stride = 0;  // bytes per row
    PixelLayout layout = PixelLayout::Bgrx;
    std::span<const std::uint8_t> bytes;

    Rgb pixel(std::uint32_t x, std::uint32_t y) const;
};

class ScreenCapture {
  public:
    // Connects to the display (an empty name means $DISPLAY); the screen's layout is checked.
    // `try_shared_memory` false goes straight to GetImage.
    static std::variant<ScreenCapture, std::string> open(const std::string& display,
                                                         bool try_shared_memory = true);

    ScreenCapture(ScreenCapture&&) noexcept;
    ScreenCapture& operator=(ScreenCapture&&) noexcept;
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;
    ~ScreenCapture();

    // The whole screen now, or why it could not be read (the display went away). A screen whose
    // size changed is grabbed at its new size.
    std::variant<CapturedFrame, std::string> grab();

    bool shared_memory() const;
    Size screen_size() const;

  private:
    struct State;
    explicit ScreenCapture(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace remote::device_agent
