// The device-stream host between an application and a transport: records carried out in order,
// events delivered on the pumping thread in order and in bounded batches, and streams that end
// at once when there is no transport.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "runtime/callstream/stream_host.hpp"

namespace orvo_callstream {
namespace {

struct RecordingClient : DeviceStreamClient {
    std::vector<DeviceEffect> queued;
    std::vector<DeviceStreamEvent> delivered;
    std::vector<std::thread::id> delivered_on;

    std::vector<DeviceEffect> take_device_effects() override {
        std::vector<DeviceEffect> out;
        out.swap(queued);
        return out;
    }
    void deliver_stream_event(DeviceStreamEvent event) override {
        delivered.push_back(std::move(event));
        delivered_on.push_back(std::this_thread::get_id());
    }
};

struct RecordingTransport : StreamTransport {
    std::vector<std::string>& log;
    StreamEventSink* sink = nullptr;
    explicit RecordingTransport(std::vector<std::string>& l) : log(l) {}
    void open(const EndpointKey& endpoint, std::uint64_t serial, StreamEventSink& events) override {
        log.push_back("open " + std::to_string(endpoint[0]) + " " + std::to_string(serial));
        sink = &events;
    }
    void send_input(std::uint64_t serial, const DeviceInput& input) override {
        log.push_back("input " + std::to_string(serial) + " kind " +
                      std::to_string(input.value.index()));
    }
    void close(std::uint64_t serial) override { log.push_back("close " + std::to_string(serial)); }
};

EndpointKey key(std::uint8_t first) {
    EndpointKey k{};
    k[0] = first;
    return k;
}

DeviceStreamEvent waiting(std::uint64_t serial) {
    return DeviceStreamEvent{serial, DeviceStreamEvent::Waiting{}};
}

TEST(DeviceStreamHostTest, WithoutATransportAStreamEndsAtOnceWithItsReason) {
    RecordingClient client;
    DeviceStreamHost host(client, nullptr);
    int wakes = 0;
    host.set_on_event([&] { ++wakes; });
    client.queued = {
        DeviceEffect{DeviceEffect::OpenStream{key(1), 4}},
        DeviceEffect{DeviceEffect::StreamInput{DeviceInput{DeviceInput::PressPrelude{}}, 4}},
        DeviceEffect{DeviceEffect::CloseStream{4}},
    };
    EXPECT_TRUE(host.pump());
    ASSERT_EQ(client.delivered.size(), 1U);
    EXPECT_EQ(
        client.delivered[0],
        (DeviceStreamEvent{4, DeviceStreamEvent::Ended{{EndReason::Other{kNoTransportText}}}}));
    EXPECT_TRUE(client.queued.empty());
    EXPECT_FALSE(host.pump());  // nothing else ever comes
    EXPECT_EQ(client.delivered.size(), 1U);
    EXPECT_EQ(wakes, 1);
}

TEST(DeviceStreamHostTest, RecordsAreCarriedOutInTheirOrder) {
    RecordingClient client;
    std::vector<std::string> log;
    DeviceStreamHost host(client, std::make_unique<RecordingTransport>(log));
    client.queued = {
        DeviceEffect{DeviceEffect::OpenStream{key(7), 1}},
        DeviceEffect{DeviceEffect::StreamInput{DeviceInput{DeviceInput::PressPrelude{}}, 1}},
        DeviceEffect{
            DeviceEffect::StreamInput{DeviceInput{DeviceInput::PointerButton{true, 0x110}}, 1}},
        DeviceEffect{DeviceEffect::CloseStream{1}},
        DeviceEffect{DeviceEffect::OpenStream{key(8), 2}},
    };
    EXPECT_FALSE(host.pump());
    EXPECT_EQ(log, (std::vector<std::string>{"open 7 1", "input 1 kind 3", "input 1 kind 1",
                                             "close 1", "open 8 2"}));
    EXPECT_TRUE(client.delivered.empty());
}

TEST(DeviceStreamHostTest, EventsFromATransportThreadArriveInOrderOnThePumpingThread) {
    RecordingClient client;
    DeviceStreamHost host(client, nullptr);
    std::atomic<int> wakes{0};
    host.set_on_event([&] { ++wakes; });
    const std::size_t total = kEventsPerPump + 10;
    std::thread transport([&] {
        for (std::size_t i = 0; i < total; ++i) {
            EXPECT_TRUE(host.report(waiting(i)));
        }
    });
    transport.join();
    EXPECT_GE(wakes.load(), 1);

    // A flood is delivered in bounded batches, and the host asks for another pump.
    const int wakes_before = wakes.load();
    EXPECT_TRUE(host.pump());
    EXPECT_EQ(client.delivered.size(), kEventsPerPump);
    EXPECT_EQ(wakes.load(), wakes_before + 1);
    EXPECT_TRUE(host.pump());
    EXPECT_FALSE(host.pump());
    ASSERT_EQ(client.delivered.size(), total);
    for (std::size_t i = 0; i < total; ++i) {
        EXPECT_EQ(client.delivered[i].serial, i);
        EXPECT_EQ(client.delivered_on[i], std::this_thread::get_id());
    }
}

TEST(DeviceStreamHostTest, AFullInboxRefusesUntilThePumpMakesRoom) {
    RecordingClient client;
    DeviceStreamHost host(client, nullptr);
    for (std::size_t i = 0; i < kInboxCapacity; ++i) {
        ASSERT_TRUE(host.report(waiting(i)));
    }
    EXPECT_FALSE(host.report(waiting(999)));
    EXPECT_TRUE(host.pump());
    EXPECT_TRUE(host.report(waiting(1000)));
}

}  // namespace
}  // namespace orvo_callstream
