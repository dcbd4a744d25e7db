// Starting and ending device sessions: one OpenStream per start with the serial from the
// counter, the decoder thread's life, and CloseStream only when a session ends.

#include <gtest/gtest.h>

#include <chrono>

#include "profile/endpoint_id.hpp"
#include "session/session_manager.hpp"
#include "support/eventually.hpp"
#include "support/process.hpp"
#include "support/workers_gone.hpp"
#include "sync/worker_thread.hpp"
#include "unit/session/session_fixture.hpp"

namespace remote {
namespace {

using test_support::threads_named;
using testing::SessionHarness;

// The kernel's 15-byte form of the decoder thread's name.
constexpr const char* kDecoderThread = "remote-orvo-dec";

std::string endpoint_text(std::uint8_t seed_byte) {
    std::array<std::uint8_t, 32> seed{};
    seed.fill(seed_byte);
    return EndpointId::from_secret_seed(seed).to_string();
}

// One decoder thread runs.
::testing::AssertionResult one_decoder_runs() {
    return test_support::eventually([] { return threads_named(kDecoderThread) == 1; },
                                    std::chrono::seconds(10), std::chrono::milliseconds(2));
}

// No decoder thread is left: the process's worker owner has seen every worker finish and has
// joined it, so none shows any more.
::testing::AssertionResult no_decoder_left() {
    if (!sync::WorkerOwner::process().wait_all_for(std::chrono::seconds(10))) {
        return ::testing::AssertionFailure() << "a worker is still running after 10 s";
    }
    if (threads_named(kDecoderThread) != 0) {
        return ::testing::AssertionFailure() << "a finished decoder thread was not joined";
    }
    return ::testing::AssertionSuccess();
}

TEST(DeviceStartTest, EachStartQueuesOneOpenStreamWithTheNextSerial) {
    SessionHarness h;
    const std::string host = endpoint_text(1);
    const Uuid id = h.add(ConnectionKind::Orvo, host, 0, AuthMethod::DeviceIdentity).id;
    const auto key = EndpointId::parse(host)->key;
    // Decoders of earlier tests end on their own; none is left once they have.
    ASSERT_TRUE(no_decoder_left());

    for (std::uint64_t serial = 1; serial <= 2; ++serial) {
        SCOPED_TRACE(serial);
        h.device_effects.clear();
        EXPECT_TRUE(start_session(h.fields(), id));
        ASSERT_EQ(h.device_effects.size(), 1U);
        EXPECT_EQ(h.device_effects[0], (DeviceEffect{DeviceEffect::OpenStream{key, serial}}));
        EXPECT_EQ(h.next_session_serial, serial + 1);
        EXPECT_EQ(h.session_generation, serial);
        ASSERT_NE(device_session(h.session), nullptr);
        EXPECT_EQ(device_session(h.session)->serial, serial);
        EXPECT_EQ(slot_status(h.session), SessionStatus::connecting());
        EXPECT_FALSE(device_session(h.session)->surface_size.has_value());
        EXPECT_TRUE(session_wants_frames(h.session));
        EXPECT_EQ(h.profiles[0].last_used, "just now");
        // The replaced session's decoder goes; one runs for the new session.
        EXPECT_TRUE(one_decoder_runs());
    }
    // Replacing queued no CloseStream; ending queues exactly one, for the current serial.
    h.device_effects.clear();
    end_session(h.fields());
    ASSERT_EQ(h.device_effects.size(), 1U);
    EXPECT_EQ(h.device_effects[0], (DeviceEffect{DeviceEffect::CloseStream{2}}));
    EXPECT_TRUE(no_decoder_left());
}

TEST(DeviceStartTest, HostsThatAreNotExactEndpointIdsStartNothing) {
    const std::string valid = endpoint_text(2);
    struct Case {
        const char* name;
        std::string host;
    };
    const std::vector<Case> cases = {
        {"leading_space", " " + valid},
        {"trailing_space", valid + " "},
        {"not_hex", std::string(64, 'z')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness h;
        const Uuid id = h.add(ConnectionKind::Orvo, c.host, 0, AuthMethod::DeviceIdentity).id;
        EXPECT_TRUE(start_session(h.fields(), id));
        const auto status = slot_status(h.session);
        ASSERT_TRUE(status.has_value());
        // A host that does not even validate never reaches the start (the profile is invalid).
        if (std::holds_alternative<LiveSession::StartFailed>(h.session->value)) {
            EXPECT_EQ(*status, SessionStatus::failed(
                                   "Orvo host must be an exact certified device endpoint id"));
        } else {
            EXPECT_TRUE(std::holds_alternative<LiveSession::NotAvailable>(h.session->value));
        }
        EXPECT_TRUE(h.device_effects.empty());
        EXPECT_EQ(h.next_session_serial, 1U);
    }
}

TEST(DeviceStartTest, TheSerialCounterStopsAtItsMaximum) {
    SessionHarness h;
    const Uuid id = h.add(ConnectionKind::Orvo, endpoint_text(3), 0, AuthMethod::DeviceIdentity).id;
    h.next_session_serial = kMaxSessionCounter;
    EXPECT_TRUE(start_session(h.fields(), id));
    EXPECT_EQ(h.next_session_serial, kMaxSessionCounter);
    ASSERT_EQ(h.device_effects.size(), 1U);
    EXPECT_EQ(std::get<DeviceEffect::OpenStream>(h.device_effects[0].value).serial,
              kMaxSessionCounter);
}

}  // namespace
}  // namespace remote
