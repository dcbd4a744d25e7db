// The decoder thread with a real encoder at the far end: payloads become pictures, only the
// newest picture is kept, broken payloads are survived, and the thread ends with its session.

#include <gtest/gtest.h>

#include <chrono>

#include "device/device_session.hpp"
#include "device/pending_payloads.hpp"
#include "support/eventually.hpp"
#include "support/h264_encoder.hpp"
#include "support/process.hpp"
#include "sync/worker_thread.hpp"

namespace remote::device {
namespace {

using test_support::eventually;
using test_support::gradient_rgba;
using test_support::H264Encoder;
using test_support::solid_rgba;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kTolerance = 8;  // per channel, as for the decoder alone

DeviceStreamEvent payload(std::vector<std::uint8_t> bytes) {
    return DeviceStreamEvent{1, DeviceStreamEvent::Payload{std::move(bytes)}};
}

std::optional<DecodedPicture> wait_for_picture(PictureCell& cell) {
    std::optional<DecodedPicture> picture;
    eventually(
        [&] {
            picture = cell.take();
            return picture.has_value();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(2));
    return picture;
}

bool close_to(const DecodedPicture& picture, const std::vector<std::uint8_t>& rgba) {
    if (picture.rgba->size() != rgba.size()) {
        return false;
    }
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        if (std::abs(int(rgba[i]) - int((*picture.rgba)[i])) > kTolerance) {
            return false;
        }
    }
    return true;
}

TEST(DeviceDecoderTest, TwoPayloadsBeforeTheDecoderWakesGiveOnlyTheSecondPicture) {
    H264Encoder encoder(kWidth, kHeight);
    const auto first = solid_rgba(kWidth, kHeight, 200, 30, 30);
    const auto second = gradient_rgba(kWidth, kHeight);
    DeviceChannels channels = make_device_channels(1);
    DeviceSession& s = channels.session;
    auto pictures = channels.decoder.pictures;
    // The second is a predicted picture: it decodes only on top of the first.
    apply_stream_event(s, payload(encoder.encode(first)));
    apply_stream_event(s, payload(encoder.encode(second)));
    auto decoder = spawn_decoder(std::move(channels.decoder));
    ASSERT_TRUE(std::holds_alternative<sync::WorkerThread>(decoder));

    const auto picture = wait_for_picture(*pictures);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, std::uint32_t(kWidth));
    EXPECT_EQ(picture->height, std::uint32_t(kHeight));
    EXPECT_TRUE(close_to(*picture, second));
    EXPECT_EQ(s.status, SessionStatus::connecting());
}

TEST(DeviceDecoderTest, BrokenPayloadsGiveNoPictureAndTheSessionGoesOn) {
    H264Encoder encoder(kWidth, kHeight);
    DeviceChannels channels = make_device_channels(1);
    DeviceSession& s = channels.session;
    s.status = SessionStatus::connected();
    auto pictures = channels.decoder.pictures;
    auto decoder = spawn_decoder(std::move(channels.decoder));
    ASSERT_TRUE(std::holds_alternative<sync::WorkerThread>(decoder));

    const std::vector<std::vector<std::uint8_t>> broken = {
        {},
        {0, 0, 1, 0x65, 0xff, 0xff, 0xff},
        std::vector<std::uint8_t>(100000, 0xAB),
    };
    for (const auto& bytes : broken) {
        apply_stream_event(s, payload(bytes));
        // Wait until the decoder has taken it, so that each is decoded on its own.
        eventually([&] { return s.payloads->size() == 0; }, std::chrono::seconds(20),
                   std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(s.decoder_running->load());
    EXPECT_EQ(s.status, SessionStatus::connected());

    const auto blue = solid_rgba(kWidth, kHeight, 20, 40, 220);
    apply_stream_event(s, payload(encoder.encode(blue)));
    const auto picture = wait_for_picture(*pictures);
    ASSERT_TRUE(picture.has_value());
    EXPECT_TRUE(close_to(*picture, blue));
    EXPECT_EQ(s.status, SessionStatus::connected());
}

TEST(DeviceDecoderTest, TheDecoderThreadEndsWhenItsSessionIsDropped) {
    // The kernel's 15-byte form of the decoder thread's name.
    const auto decoders = [] { return test_support::threads_named("remote-orvo-dec"); };
    // Decoders of earlier tests end on their own; none is left once the process's worker owner
    // has seen them finish and joined them.
    auto& workers = sync::WorkerOwner::process();
    ASSERT_TRUE(workers.wait_all_for(std::chrono::seconds(10)));
    ASSERT_EQ(decoders(), 0);
    auto started = start_device_session(9);
    ASSERT_TRUE(std::holds_alternative<DeviceSession>(started));
    auto running = std::get<DeviceSession>(started).decoder_running;
    ASSERT_TRUE(eventually([&] { return decoders() == 1; }, std::chrono::seconds(10),
                           std::chrono::milliseconds(1)));
    EXPECT_TRUE(running->load());

    started = std::string("dropped");  // drops the session, closing the wake queue
    EXPECT_TRUE(workers.wait_all_for(std::chrono::seconds(10)))
        << "the decoder thread is still running";
    EXPECT_EQ(decoders(), 0) << "the finished decoder thread was joined";
    eventually([&] { return !running->load(); }, std::chrono::seconds(10),
               std::chrono::milliseconds(1));
    EXPECT_FALSE(running->load());
}

TEST(PendingPayloadsTest, WaitingPayloadsStayBoundedAndDecodable) {
    const Payload small(10, 1);
    struct Case {
        const char* name;
        std::vector<std::pair<Payload, bool>> added;  // payload, is IDR
        std::size_t waiting;
    };
    std::vector<std::pair<Payload, bool>> flood(kMaxPendingPayloads + 1, {small, false});
    std::vector<std::pair<Payload, bool>> flood_then_predicted = flood;
    flood_then_predicted.push_back({small, false});
    std::vector<std::pair<Payload, bool>> flood_then_idr = flood;
    flood_then_idr.push_back({small, true});
    flood_then_idr.push_back({small, false});
    const Payload big(kMaxPendingBytes / 2 + 1, 2);
    const std::vector<Case> cases = {
        {"predicted_pictures_queue_in_order", {{small, true}, {small, false}, {small, false}}, 3},
        {"an_idr_replaces_what_waits", {{small, true}, {small, false}, {small, true}}, 1},
        {"overflow_drops_everything", flood, 0},
        {"after_overflow_predicted_pictures_are_refused", flood_then_predicted, 0},
        {"an_idr_after_overflow_starts_again", flood_then_idr, 2},
        {"too_many_bytes_drop_everything", {{big, true}, {big, false}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PendingPayloads pending;
        for (const auto& [bytes, idr] : c.added) {
            pending.add(bytes, idr);
        }
        EXPECT_EQ(pending.size(), c.waiting);
        EXPECT_EQ(pending.take_all().size(), c.waiting);
        EXPECT_EQ(pending.size(), 0U);
    }
}

}  // namespace
}  // namespace remote::device
