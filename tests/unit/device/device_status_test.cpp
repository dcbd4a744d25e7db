// A device session's status follows its stream's events; payloads reach the decoder only while
// it runs.

#include <gtest/gtest.h>

#include "device/device_session.hpp"
#include "session/session_manager.hpp"
#include "unit/session/session_fixture.hpp"

namespace remote {
namespace {

using Event = DeviceStreamEvent;

DeviceStreamEvent waiting() {
    return Event{1, Event::Waiting{}};
}
DeviceStreamEvent surface(std::uint32_t w, std::uint32_t h) {
    return Event{1, Event::SurfaceReady{w, h}};
}
DeviceStreamEvent payload() {
    return Event{1, Event::Payload{{0, 0, 0, 1, 0x65, 0x88}}};
}
DeviceStreamEvent ended(EndReason reason) {
    return Event{1, Event::Ended{std::move(reason)}};
}

enum class Decoder { Running, Stopped, Gone };

TEST(DeviceStatusTest, StreamEventsMoveTheStatus) {
    const SessionStatus connecting = SessionStatus::connecting();
    const SessionStatus connected = SessionStatus::connected();
    const SessionStatus failed = SessionStatus::failed("earlier failure");
    struct Case {
        const char* name;
        SessionStatus before;
        Decoder decoder;
        std::vector<DeviceStreamEvent> events;
        SessionStatus after;
    };
    const std::vector<Case> cases = {
        {"waiting_keeps_connecting", connecting, Decoder::Running, {waiting()}, connecting},
        {"surface_ready_connects", connecting, Decoder::Running, {surface(800, 600)}, connected},
        {"surface_ready_again_stays_connected",
         connected,
         Decoder::Running,
         {surface(8, 6)},
         connected},
        {"waiting_while_connected_goes_back", connected, Decoder::Running, {waiting()}, connecting},
        {"failed_then_waiting", failed, Decoder::Running, {waiting()}, connecting},
        {"failed_then_surface_ready", failed, Decoder::Running, {surface(8, 6)}, connected},
        {"payload_with_the_decoder_running", connected, Decoder::Running, {payload()}, connected},
        {"payload_with_the_decoder_stopped",
         connected,
         Decoder::Stopped,
         {payload()},
         SessionStatus::failed("Orvo frame decoder is unavailable")},
        {"payload_with_the_decoder_gone",
         connected,
         Decoder::Gone,
         {payload()},
         SessionStatus::failed("Orvo frame decoder stopped")},
        {"second_payload_with_the_decoder_gone",
         connected,
         Decoder::Gone,
         {payload(), payload()},
         SessionStatus::failed("Orvo frame decoder is unavailable")},
        {"payload_overwrites_a_failure",
         failed,
         Decoder::Stopped,
         {payload()},
         SessionStatus::failed("Orvo frame decoder is unavailable")},
        {"ended_other",
         connected,
         Decoder::Running,
         {ended({EndReason::Other{"  odd: text  "}})},
         SessionStatus::failed("  odd: text  ")},
        {"ended_target_revoked",
         connected,
         Decoder::Running,
         {ended({EndReason::TargetRevoked{}})},
         SessionStatus::failed("Target revoked workspace control")},
        {"ended_target_disconnected",
         connecting,
         Decoder::Running,
         {ended({EndReason::TargetDisconnected{}})},
         SessionStatus::failed("Target disconnected")},
        {"ended_relay_disconnected",
         connected,
         Decoder::Running,
         {ended({EndReason::RelayDisconnected{}})},
         SessionStatus::failed("Encrypted relay disconnected")},
        {"ended_control_closed",
         failed,
         Decoder::Running,
         {ended({EndReason::ControlClosed{}})},
         SessionStatus::failed("Workspace control closed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto channels = device::make_device_channels(1);
        DeviceSession& s = channels.session;
        s.status = c.before;
        if (c.decoder == Decoder::Stopped) {
            s.decoder_running->store(false);
        }
        if (c.decoder == Decoder::Gone) {
            channels.decoder.wake.reset();
        }
        for (const auto& e : c.events) {
            device::apply_stream_event(s, e);
        }
        EXPECT_EQ(s.status, c.after);
        if (c.decoder == Decoder::Running && !c.events.empty() &&
            std::holds_alternative<Event::Payload>(c.events[0].kind)) {
            // The payload waits for the decoder, which has been rung once.
            EXPECT_EQ(s.payloads->size(), 1U);
            EXPECT_EQ(channels.decoder.wake.size(), 1U);
        }
        if (c.decoder != Decoder::Running) {
            EXPECT_FALSE(s.decoder_running->load());
            EXPECT_EQ(s.payloads->size(), 0U);
        }
    }
}

TEST(DeviceStatusTest, SurfaceReadySetsTheSurfaceSize) {
    auto channels = device::make_device_channels(1);
    EXPECT_FALSE(channels.session.surface_size.has_value());
    device::apply_stream_event(channels.session, surface(1920, 1080));
    EXPECT_EQ(channels.session.surface_size, (device::SurfaceSize{1920, 1080}));
}

TEST(DeviceStatusTest, EventsOfOtherStreamsChangeNothing) {
    struct Case {
        const char* name;
        std::optional<LiveSession> slot;
        DeviceStreamEvent event;
        bool handled;
    };
    std::vector<Case> cases;
    cases.push_back({"no_session", std::nullopt, surface(10, 10), false});
    cases.push_back({"another_kind_of_session",
                     LiveSession{LiveSession::Placeholder{SessionStatus::connecting()}},
                     surface(10, 10), false});
    cases.push_back({"a_replaced_stream", testing::device_slot(2, SessionStatus::connecting()),
                     surface(10, 10), false});
    cases.push_back({"the_current_stream", testing::device_slot(1, SessionStatus::connecting()),
                     surface(10, 10), true});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = slot_status(c.slot);
        EXPECT_EQ(handle_device_event(c.slot, c.event), c.handled);
        if (!c.handled) {
            EXPECT_EQ(slot_status(c.slot), before);
        } else {
            EXPECT_EQ(slot_status(c.slot), SessionStatus::connected());
        }
    }
}

}  // namespace
}  // namespace remote
