#pragma once
// H.264 decoding for device streams: one Annex B access unit in, at most one RGBA picture out.
//
// A decoder belongs to one stream and one thread. It never throws and never stops: a payload
// that is not H.264, or that refers to pictures the decoder never saw, gives no picture and
// leaves the decoder ready for the next one (the stream recovers at its next key frame).
// Pictures larger than kMaxPixels are refused so that a hostile stream cannot make us allocate
// without bound.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace orvo_callstream::decoder {

// Enough for a 4096 x 4096 surface (64 MiB of RGBA).
inline constexpr std::int64_t kMaxPixels = 4096LL * 4096LL;

// 8-bit RGBA, 4 bytes per pixel, row-major without padding. The bytes are shared and never
// written again, so a picture can be drawn without copying them.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> rgba;
};

class H264Decoder {
  public:
    // Creation does not fail: a decoder whose codec could not be opened decodes nothing.
    H264Decoder();
    ~H264Decoder();
    H264Decoder(H264Decoder&&) noexcept;
    H264Decoder& operator=(H264Decoder&&) noexcept;
    H264Decoder(const H264Decoder&) = delete;
    H264Decoder& operator=(const H264Decoder&) = delete;

    // Decodes one payload; the picture it completes, converted to RGBA, or none.
    std::optional<Picture> decode(std::span<const std::uint8_t> payload);

    // Decodes one payload for the pictures later payloads refer to, skipping the RGBA
    // conversion of what it completes. True when it completed a picture.
    bool decode_reference_only(std::span<const std::uint8_t> payload);

    // False when the codec could not be opened.
    bool usable() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// True when the Annex B payload holds an IDR slice, from which a stream decodes on its own.
bool contains_idr(std::span<const std::uint8_t> payload);

}  // namespace orvo_callstream::decoder
