// A device session from end to end inside the process: the application, the device-stream host
// and a transport whose far end is a real H.264 encoder. The picture the device encodes is the
// picture painting takes; the user's keys reach the transport for the same stream.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/remote_app.hpp"
#include "profile/endpoint_id.hpp"
#include "runtime/callstream/stream_host.hpp"
#include "support/eventually.hpp"
#include "support/h264_encoder.hpp"
#include "support/qt_app.hpp"
#include "unit/app/orvo_profile.hpp"

namespace remote {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A device that shares a surface as soon as a stream opens and sends one picture.
struct EncodingTransport : orvo_callstream::StreamTransport {
    std::vector<std::uint8_t> picture = test_support::solid_rgba(kWidth, kHeight, 230, 120, 20);
    test_support::H264Encoder encoder{kWidth, kHeight};
    std::vector<std::pair<std::uint64_t, DeviceInput>>& inputs;
    std::vector<std::uint64_t>& closed;

    EncodingTransport(std::vector<std::pair<std::uint64_t, DeviceInput>>& i,
                      std::vector<std::uint64_t>& c)
        : inputs(i), closed(c) {}

    void open(const orvo_callstream::EndpointKey&, std::uint64_t serial,
              orvo_callstream::StreamEventSink& events) override {
        // The device's side runs on its own thread, as a link would.
        std::thread device([&, serial] {
            events.report(DeviceStreamEvent{serial, DeviceStreamEvent::Waiting{}});
            events.report(
                DeviceStreamEvent{serial, DeviceStreamEvent::SurfaceReady{kWidth, kHeight}});
            events.report(
                DeviceStreamEvent{serial, DeviceStreamEvent::Payload{encoder.encode(picture)}});
        });
        device.join();
    }
    void send_input(std::uint64_t serial, const DeviceInput& input) override {
        inputs.emplace_back(serial, input);
    }
    void close(std::uint64_t serial) override { closed.push_back(serial); }
};

TEST(DeviceStreamTest, TheDevicesPictureIsPaintedAndTheUsersKeysReachIt) {
    test_support::ensure_qt_app();
    RemoteApp app{{}, {}};
    const ConnectionProfile profile = testing::orvo_profile(9);
    app.model.profiles.push_back(profile);

    std::vector<std::pair<std::uint64_t, DeviceInput>> inputs;
    std::vector<std::uint64_t> closed;
    auto transport = std::make_unique<EncodingTransport>(inputs, closed);
    const auto expected = transport->picture;
    orvo_callstream::DeviceStreamHost host(*app.device_streams(), std::move(transport));

    app.start_session(profile.id);
    host.pump();
    EXPECT_EQ(app.session_status(), SessionStatus::connected());

    // Painting takes the decoded picture once the decoder thread has it.
    test_support::eventually(
        [&] {
            if (app.slot.remote_frame) {
                return true;
            }
            app.poll_live_session();
            return false;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(2));
    ASSERT_TRUE(app.slot.remote_frame.has_value());
    ASSERT_EQ(app.slot.remote_frame->width(), kWidth);
    ASSERT_EQ(app.slot.remote_frame->height(), kHeight);
    int worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        worst = std::max(worst, std::abs(int(expected[i]) - int(app.slot.remote_frame->data()[i])));
    }
    EXPECT_LE(worst, 8);

    orvo_ui::KeyEvent a;
    a.code = "KeyA";
    a.character = "a";
    app.input_event(orvo_ui::InputEvent{a});
    host.pump();
    ASSERT_EQ(inputs.size(), 1U);
    EXPECT_EQ(inputs[0].first, 1U);
    EXPECT_EQ(inputs[0].second, (DeviceInput{DeviceInput::Key{true, 30, 0}}));

    app.end_session();
    host.pump();
    EXPECT_EQ(closed, std::vector<std::uint64_t>{1});
}

}  // namespace
}  // namespace remote
