// Feeds arbitrary bytes to the readers of the device link, as a hostile device, controller or
// relay would send them: the frame reader (fed in pieces), the device and controller record
// decoders and the relay message decoder. Every record that decodes must encode back to the
// exact frame it came from, so that nothing a peer sends is read two ways.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/callstream/link/records.hpp"
#include "runtime/callstream/link/relay_protocol.hpp"

namespace {

using namespace orvo_callstream::link;

std::vector<std::uint8_t> framed(std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> frame{
        static_cast<std::uint8_t>(body.size() >> 24), static_cast<std::uint8_t>(body.size() >> 16),
        static_cast<std::uint8_t>(body.size() >> 8), static_cast<std::uint8_t>(body.size())};
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

void check_body(std::span<const std::uint8_t> body) {
    auto device = decode_device_record(body);
    if (auto* record = std::get_if<DeviceRecord>(&device)) {
        if (encode_device_record(*record) != framed(body))
            __builtin_trap();
    }
    auto controller = decode_controller_record(body);
    if (auto* record = std::get_if<ControllerRecord>(&controller)) {
        // Floating-point positions keep their exact bits, NaN aside (refused anyway).
        if (encode_controller_record(*record) != framed(body))
            __builtin_trap();
    }
    auto message = relay::decode(body);
    if (auto* decoded = std::get_if<relay::Message>(&message)) {
        if (relay::encode(*decoded) != framed(body))
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the piece size, so frames are cut at every place.
    const std::size_t piece = std::size_t(data[0] % 64) + 1;
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    FrameReader reader(kMaxDeviceFrameBytes);
    std::size_t handed = 0;
    std::size_t taken = 0;
    while (!rest.empty()) {
        const auto chunk = rest.first(std::min(piece, rest.size()));
        rest = rest.subspan(chunk.size());
        reader.append(chunk);
        handed += chunk.size();
        while (true) {
            auto next = reader.next();
            if (auto* frame = std::get_if<Frame>(&next)) {
                taken += kFrameHeaderBytes + frame->body.size();
                check_body(frame->body);
                continue;
            }
            if (std::holds_alternative<RecordError>(next))
                return 0;
            break;
        }
        if (taken + reader.pending_bytes() != handed)
            __builtin_trap();
    }
    // The whole input as one body too, for the decoders' sake.
    check_body({data + 1, size - 1});
    return 0;
}
