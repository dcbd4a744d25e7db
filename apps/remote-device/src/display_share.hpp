#pragma once
// Sharing the display with the controllers the link hands over: one capture and one encoder
// serve every viewer, so a second viewer costs only its bytes on the wire.
//
// The loop runs on the caller's thread at the chosen frame rate while anyone watches and sleeps
// in the link's accept while nobody does, holding no encoder then. A new viewer gets the surface
// size, then pictures from the next key frame on (asked for at once). A viewer whose queue is full
// skips pictures until the next key frame, asked for at most twice a second. Each viewer's input
// runs on a thread of its own, so a key press waits for no picture; what a viewer still holds when
// it leaves is released. Withdrawn consent ends the viewer's stream as revoked; stopping the loop
// ends every stream as the device going away; a display that closes ends them with a text that says
// why.

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "consent.hpp"
#include "input_injection.hpp"
#include "runtime/callstream/link/device_link.hpp"
#include "screen_capture.hpp"

namespace remote::device_agent {

// What a viewer is told when the display can no longer be captured or encoded.
inline constexpr const char* kStoppedSharingText = "The device stopped sharing its display: ";

struct ShareSettings {
    int frames_per_second = 30;
    int kilobits_per_second = 4000;
};

// Lines for the person running the device (a viewer came or went, the capture method).
using ShareLog = std::function<void(const std::string& line)>;

// Runs until `stop` is set (nothing, every stream ended) or the display can no longer be
// captured or encoded (the reason).
std::optional<std::string> share_display(orvo_callstream::link::DeviceLink& link,
                                         ScreenCapture& capture, InputInjection& input,
                                         ConsentDesk& desk, const ShareSettings& settings,
                                         const std::atomic<bool>& stop, const ShareLog& log);

// The link's consent check for the desk: asks, and waits at most `limit` for the answer.
orvo_callstream::link::ConsentCheck consent_check(ConsentDesk& desk,
                                                  std::chrono::milliseconds limit);

}  // namespace remote::device_agent
