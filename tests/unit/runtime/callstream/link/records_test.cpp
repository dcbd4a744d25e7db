// The record codec of the device link: every record survives a round trip through frames cut at
// any point, and frames that are truncated, oversize, empty or that break a record's rules are
// refused with a reason instead of being delivered.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runtime/callstream/link/records.hpp"

namespace orvo_callstream::link {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds `stream` to a reader in pieces of `piece` bytes and collects every frame body.
std::vector<Bytes> frames_of(const Bytes& stream, std::size_t piece, std::size_t cap) {
    FrameReader reader(cap);
    std::vector<Bytes> bodies;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const std::size_t end = std::min(stream.size(), at + piece);
        reader.append({stream.data() + at, end - at});
        while (true) {
            auto next = reader.next();
            if (auto* frame = std::get_if<Frame>(&next)) {
                bodies.push_back(frame->body);
                continue;
            }
            EXPECT_TRUE(std::holds_alternative<NeedMoreBytes>(next));
            break;
        }
    }
    EXPECT_EQ(reader.pending_bytes(), 0U);
    return bodies;
}

Bytes body_of(const Bytes& frame) {
    return Bytes(frame.begin() + kFrameHeaderBytes, frame.end());
}

Bytes frame_of(const Bytes& body) {
    Bytes frame{
        static_cast<std::uint8_t>(body.size() >> 24), static_cast<std::uint8_t>(body.size() >> 16),
        static_cast<std::uint8_t>(body.size() >> 8), static_cast<std::uint8_t>(body.size())};
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

TEST(LinkRecordsTest, EveryDeviceRecordSurvivesFramesCutAnywhere) {
    const struct {
        const char* name;
        DeviceRecord record;
    } cases[] = {
        {"waiting", {DeviceStreamEvent::Waiting{}}},
        {"surface ready", {DeviceStreamEvent::SurfaceReady{1920, 1080}}},
        {"largest surface", {DeviceStreamEvent::SurfaceReady{kMaxSurfaceSide, kMaxSurfaceSide}}},
        {"payload", {DeviceStreamEvent::Payload{{0, 0, 0, 1, 0x65, 0x88, 0x84}}}},
        {"payload at the cap", {DeviceStreamEvent::Payload{Bytes(kMaxDeviceFrameBytes - 1, 0xab)}}},
        {"ended other", {DeviceStreamEvent::Ended{{EndReason::Other{"capture failed: é"}}}}},
        {"ended revoked", {DeviceStreamEvent::Ended{{EndReason::TargetRevoked{}}}}},
        {"ended target gone", {DeviceStreamEvent::Ended{{EndReason::TargetDisconnected{}}}}},
        {"ended relay gone", {DeviceStreamEvent::Ended{{EndReason::RelayDisconnected{}}}}},
        {"ended closed", {DeviceStreamEvent::Ended{{EndReason::ControlClosed{}}}}},
        {"keepalive", {Keepalive{}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frame = encode_device_record(c.record);
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, frame.size()}) {
            if (piece == 1 && frame.size() > 4096)
                continue;  // byte by byte through 16 MiB adds nothing but time
            const auto bodies = frames_of(frame, piece, kMaxDeviceFrameBytes);
            ASSERT_EQ(bodies.size(), 1U);
            auto decoded = decode_device_record(bodies[0]);
            ASSERT_TRUE(std::holds_alternative<DeviceRecord>(decoded))
                << std::get<RecordError>(decoded).text;
            EXPECT_EQ(std::get<DeviceRecord>(decoded), c.record);
        }
    }
}

TEST(LinkRecordsTest, EveryControllerRecordSurvivesARoundTrip) {
    const struct {
        const char* name;
        ControllerRecord record;
    } cases[] = {
        {"pointer motion", {DeviceInput{DeviceInput::PointerMotion{1919.75, 0.5}}}},
        {"button press", {DeviceInput{DeviceInput::PointerButton{true, 0x110}}}},
        {"button release", {DeviceInput{DeviceInput::PointerButton{false, 0x112}}}},
        {"key press", {DeviceInput{DeviceInput::Key{true, 30, 0}}}},
        {"key release", {DeviceInput{DeviceInput::Key{false, 0xffffffff, 0}}}},
        {"press prelude", {DeviceInput{DeviceInput::PressPrelude{1}}}},
        {"keepalive", {Keepalive{}}},
    };
    Bytes stream;
    for (const auto& c : cases) {
        const Bytes frame = encode_controller_record(c.record);
        EXPECT_LE(frame.size() - kFrameHeaderBytes, kMaxControllerFrameBytes) << c.name;
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    // All of them in one stream, read byte by byte: frames do not bleed into each other.
    const auto bodies = frames_of(stream, 1, kMaxControllerFrameBytes);
    ASSERT_EQ(bodies.size(), std::size(cases));
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        auto decoded = decode_controller_record(bodies[i]);
        ASSERT_TRUE(std::holds_alternative<ControllerRecord>(decoded))
            << std::get<RecordError>(decoded).text;
        EXPECT_EQ(std::get<ControllerRecord>(decoded), cases[i].record);
    }
}

TEST(LinkRecordsTest, TruncatedAndOverlongDeviceRecordsAreRefused) {
    const Bytes surface = body_of(encode_device_record({DeviceStreamEvent::SurfaceReady{8, 8}}));
    const struct {
        const char* name;
        Bytes body;
        const char* error;
    } cases[] = {
        {"empty body", {}, "empty record"},
        {"unknown tag", {99}, "unknown device record 99"},
        {"surface missing height", Bytes(surface.begin(), surface.end() - 4),
         "SurfaceReady record is too short"},
        {"surface one byte short", Bytes(surface.begin(), surface.end() - 1),
         "SurfaceReady record is too short"},
        {"surface with a trailing byte",
         [&] {
             Bytes b = surface;
             b.push_back(0);
             return b;
         }(),
         "SurfaceReady record has bytes after its fields"},
        {"surface of width 0",
         body_of(encode_device_record({DeviceStreamEvent::SurfaceReady{0, 8}})),
         "SurfaceReady record has a size of 0x8, outside 1-32768"},
        {"surface over the largest side",
         body_of(encode_device_record({DeviceStreamEvent::SurfaceReady{8, kMaxSurfaceSide + 1}})),
         "SurfaceReady record has a size of 8x32769, outside 1-32768"},
        {"empty payload", body_of(encode_device_record({DeviceStreamEvent::Payload{}})),
         "Payload record is empty"},
        {"waiting with a field", {1, 0}, "Waiting record has bytes after its fields"},
        {"ended without a reason", {4}, "Ended record is too short"},
        {"ended with an unknown reason", {4, 9}, "Ended record has an unknown reason 9"},
        {"ended revoked with a field", {4, 1, 0}, "Ended record has bytes after its fields"},
        {"ended other without text", {4, 0}, "Ended record has an empty reason text"},
        {"ended other with a control character",
         {4, 0, 'a', '\n', 'b'},
         "Ended record has a reason text that is not printable UTF-8"},
        {"ended other with broken UTF-8",
         {4, 0, 'a', 0xc3},
         "Ended record has a reason text that is not printable UTF-8"},
        {"ended other too long",
         body_of(encode_device_record({DeviceStreamEvent::Ended{
             {EndReason::Other{std::string(kMaxEndTextBytes + 1, 'x')}}}})),
         "Ended record has a reason text over 512 bytes"},
        {"keepalive with a field", {5, 5}, "Keepalive record has bytes after its fields"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_device_record(c.body);
        ASSERT_TRUE(std::holds_alternative<RecordError>(decoded));
        EXPECT_EQ(std::get<RecordError>(decoded).text, c.error);
    }
}

TEST(LinkRecordsTest, TruncatedAndUnsafeInputRecordsAreRefused) {
    const Bytes key =
        body_of(encode_controller_record({DeviceInput{DeviceInput::Key{true, 30, 0}}}));
    const Bytes motion =
        body_of(encode_controller_record({DeviceInput{DeviceInput::PointerMotion{1, 2}}}));
    const struct {
        const char* name;
        Bytes body;
        const char* error;
    } cases[] = {
        {"empty body", {}, "empty record"},
        {"unknown tag", {3}, "unknown controller record 3"},
        {"input without a kind", {16}, "Input record is too short"},
        {"unknown input kind", {16, 4}, "Input record has an unknown kind 4"},
        {"key without its reserved field", Bytes(key.begin(), key.end() - 4),
         "Key record is too short"},
        {"key with a trailing byte",
         [&] {
             Bytes b = key;
             b.push_back(1);
             return b;
         }(),
         "Input record has bytes after its fields"},
        {"button with pressed 2",
         {16, 1, 2, 0, 0, 1, 0x10},
         "PointerButton record has a pressed flag other than 0 or 1"},
        {"motion one byte short", Bytes(motion.begin(), motion.end() - 1),
         "PointerMotion record is too short"},
        {"motion to NaN",
         body_of(
             encode_controller_record({DeviceInput{DeviceInput::PointerMotion{std::nan(""), 2}}})),
         "PointerMotion record has a position that is not a finite number"},
        {"motion to infinity",
         body_of(encode_controller_record({DeviceInput{
             DeviceInput::PointerMotion{1, std::numeric_limits<double>::infinity()}}})),
         "PointerMotion record has a position that is not a finite number"},
        {"prelude without its flag", {16, 3}, "PressPrelude record is too short"},
        {"over the controller cap", Bytes(kMaxControllerFrameBytes + 1, 16),
         "controller record over 64 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_controller_record(c.body);
        ASSERT_TRUE(std::holds_alternative<RecordError>(decoded));
        EXPECT_EQ(std::get<RecordError>(decoded).text, c.error);
    }
}

TEST(LinkRecordsTest, OversizeAndEmptyFramesAreRefusedBeforeTheirBodyArrives) {
    const struct {
        const char* name;
        std::size_t cap;
        Bytes header;
        const char* error;
    } cases[] = {
        {"one byte over the device cap",
         kMaxDeviceFrameBytes,
         {0x01, 0x00, 0x00, 0x01},
         "frame of 16777217 bytes is over the limit of 16777216"},
        {"largest length",
         kMaxDeviceFrameBytes,
         {0xff, 0xff, 0xff, 0xff},
         "frame of 4294967295 bytes is over the limit of 16777216"},
        {"a key frame sent to a device",
         kMaxControllerFrameBytes,
         {0x00, 0x01, 0x00, 0x00},
         "frame of 65536 bytes is over the limit of 64"},
        {"empty frame", kMaxDeviceFrameBytes, {0, 0, 0, 0}, "empty frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReader reader(c.cap);
        reader.append(c.header);
        auto first = reader.next();
        ASSERT_TRUE(std::holds_alternative<RecordError>(first));
        EXPECT_EQ(std::get<RecordError>(first).text, c.error);
        // The stream cannot be trusted after that: whatever follows is refused too.
        reader.append(encode_device_record({DeviceStreamEvent::Waiting{}}));
        EXPECT_TRUE(std::holds_alternative<RecordError>(reader.next()));
        EXPECT_EQ(reader.pending_bytes(), 0U);
    }
}

TEST(LinkRecordsTest, ATruncatedFrameStaysPendingAndDeliversNothing) {
    const Bytes frame = encode_device_record({DeviceStreamEvent::Payload{Bytes(100, 7)}});
    for (const std::size_t cut : {std::size_t{1}, kFrameHeaderBytes, frame.size() - 1}) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        FrameReader reader(kMaxDeviceFrameBytes);
        reader.append({frame.data(), cut});
        EXPECT_TRUE(std::holds_alternative<NeedMoreBytes>(reader.next()));
        EXPECT_EQ(reader.pending_bytes(), cut);
    }
}

TEST(LinkRecordsTest, LargeFramesReadInChunksComeBackWhole) {
    // A long stream of large payloads read in chunks that cut frames anywhere: every frame
    // comes back whole, in order, and nothing is left over.
    const Bytes frame = encode_device_record({DeviceStreamEvent::Payload{Bytes(300000, 1)}});
    Bytes stream;
    for (int i = 0; i < 20; ++i)
        stream.insert(stream.end(), frame.begin(), frame.end());
    const auto bodies = frames_of(stream, 70001, kMaxDeviceFrameBytes);
    ASSERT_EQ(bodies.size(), 20U);
    for (const Bytes& body : bodies)
        EXPECT_EQ(body, body_of(frame));
    EXPECT_EQ(frame_of(bodies[0]), frame);
}

}  // namespace
}  // namespace orvo_callstream::link
