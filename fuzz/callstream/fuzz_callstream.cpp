// Feeds arbitrary payload bytes to the H.264 decoder, as a device stream would.
//
// The input is a sequence of payloads, each behind a 2-byte big-endian header: the low 15 bits
// give its length, the top bit asks for a reference-only decode (no RGBA conversion). A header
// that promises more than is left takes the rest. One decoder serves the whole sequence, so
// broken payloads are followed by more payloads as in a real stream. Every picture that comes
// out must have a size and exactly four bytes per pixel.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/callstream/decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orvo_callstream::decoder::H264Decoder;
    H264Decoder decoder;
    std::span<const std::uint8_t> rest(data, size);
    while (rest.size() >= 2) {
        const bool reference_only = (rest[0] & 0x80) != 0;
        const std::size_t length = (std::size_t(rest[0] & 0x7F) << 8) | rest[1];
        rest = rest.subspan(2);
        const auto payload = rest.first(std::min(length, rest.size()));
        rest = rest.subspan(payload.size());
        if (reference_only) {
            decoder.decode_reference_only(payload);
            continue;
        }
        const auto picture = decoder.decode(payload);
        if (picture &&
            (picture->width == 0 || picture->height == 0 || !picture->rgba ||
             picture->rgba->size() != std::size_t(picture->width) * picture->height * 4)) {
            __builtin_trap();
        }
        (void)orvo_callstream::decoder::contains_idr(payload);
    }
    return 0;
}
