#pragma once
// H.264 for a shared screen: libx264 through libavcodec, tuned for latency rather than size
// (zero-latency tuning, no B-frames, no look-ahead: one Annex B access unit out for every picture
// in). A key frame opens the stream, comes whenever one is asked for (a new viewer), and at
// least every two seconds so that a viewer that had to skip pictures recovers.
//
// The picture goes to 4:2:0 with the BT.601 limited-range matrix, which the stream also
// declares. 4:2:0 needs even sizes: an odd last row or column of the screen is left out.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "screen_capture.hpp"

namespace remote::device_agent {

struct EncoderSettings {
    Size size;  // even width and height (see encoded_size)
    int frames_per_second = 30;
    int kilobits_per_second = 4000;
};

inline constexpr int kKeyFrameSeconds = 2;

// The largest even size within the screen's.
Size encoded_size(Size screen);

class ScreenEncoder {
  public:
    static std::variant<ScreenEncoder, std::string> open(const EncoderSettings& settings);

    ScreenEncoder(ScreenEncoder&&) noexcept;
    ScreenEncoder& operator=(ScreenEncoder&&) noexcept;
    ScreenEncoder(const ScreenEncoder&) = delete;
    ScreenEncoder& operator=(const ScreenEncoder&) = delete;
    ~ScreenEncoder();

    // One access unit for the frame, whose size must be at least the encoder's (the rest is
    // left out), or the encoder's complaint.
    std::variant<std::vector<std::uint8_t>, std::string> encode(const CapturedFrame& frame,
                                                                bool key_frame);

    Size size() const;

  private:
    struct State;
    explicit ScreenEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace remote::device_agent
