// The device link end to end on 127.0.0.1: the remote-relay program, a device made from the
// device-side link, and the controller's stream transport. Events reach the controller in order
// and input reaches the device; a controller that cannot take events holds the device back
// without losing what it queued; each way a stream can end arrives as its own reason, a silent
// stream included; and a relay that splices the controller to a different device ends the
// stream on the key check before the device's records are ever delivered.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "runtime/callstream/link/device_link.hpp"
#include "runtime/callstream/link/relay_protocol.hpp"
#include "runtime/callstream/link/relay_transport.hpp"
#include "runtime/callstream/link/socket_io.hpp"
#include "support/eventually.hpp"
#include "support/loopback.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace orvo_callstream::link {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kSerial = 7;

// The controller's view: every event the transport reports, in order.
class Events final : public StreamEventSink {
  public:
    // While set, every report is refused, as a full inbox of the host would.
    std::atomic<bool> refusing{false};

    bool report(DeviceStreamEvent event) override {
        if (refusing)
            return false;
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        changed_.notify_all();
        return true;
    }
    // Waits until an Ended event came (or the time is up) and returns everything so far.
    std::vector<DeviceStreamEvent> until_ended(std::chrono::milliseconds limit = 20s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [this] { return ended_locked(); });
        return events_;
    }
    std::vector<DeviceStreamEvent> until_count(std::size_t count,
                                               std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
        return events_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    std::vector<DeviceStreamEvent> now() {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    bool ended_locked() const {
        return !events_.empty() &&
               std::holds_alternative<DeviceStreamEvent::Ended>(events_.back().kind);
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DeviceStreamEvent> events_;
};

DeviceStreamEvent ended(EndReason reason) {
    return {kSerial, DeviceStreamEvent::Ended{std::move(reason)}};
}

class LinkTest : public ::testing::Test {
  public:
    void SetUp() override { start_relay(); }
    void TearDown() override {
        transport_.reset();
        device_.reset();
        test_support::stop_process(relay_pid_);
    }

    void start_relay() {
        relay_port_ = test_support::free_port();
        relay_pid_ = test_support::spawn_process(
            {REMOTE_RELAY_BINARY, "--listen", "127.0.0.1:" + std::to_string(relay_port_)},
            (logs_.path() / "relay.log").string());
        ASSERT_GT(relay_pid_, 0) << "remote-relay did not start";
        ASSERT_TRUE(test_support::wait_until_ready(
            relay_pid_, [&] { return test_support::port_listens(relay_port_); }, 10s))
            << "remote-relay does not listen on " << relay_port_;
    }

    RelayAddress relay() const { return {"127.0.0.1", relay_port_}; }

    // As a crash would: no chance to say anything to anyone.
    void kill_relay() {
        ::kill(relay_pid_, SIGKILL);
        ::waitpid(relay_pid_, nullptr, 0);
        relay_pid_ = -1;
    }

    // A device registered with the relay; `consent` decides about each controller.
    std::unique_ptr<DeviceLink> start_device(const Identity& identity, ConsentCheck consent,
                                             std::size_t max_queued_bytes = 8u << 20) {
        DeviceLinkOptions options;
        options.max_queued_bytes = max_queued_bytes;
        options.identity = identity;
        options.relays = {relay()};
        options.consent = std::move(consent);
        auto started = DeviceLink::start(std::move(options));
        EXPECT_TRUE(std::holds_alternative<std::unique_ptr<DeviceLink>>(started));
        auto link = std::get<std::unique_ptr<DeviceLink>>(std::move(started));
        test_support::eventually([&] { return link->registered_relays() > 0; }, 10s);
        EXPECT_EQ(link->registered_relays(), 1U) << "the device did not register";
        return link;
    }

    void open_stream(const Identity& device, std::vector<RelayAddress> relays = {}) {
        transport_ = make_relay_transport(
            {controller_, relays.empty() ? std::vector<RelayAddress>{relay()} : relays});
        transport_->open(device.public_key, kSerial, events_);
    }

    // The controller's stream as the device accepted it.
    std::unique_ptr<DeviceChannel> accepted() {
        std::unique_ptr<DeviceChannel> channel;
        // accept itself waits, so there is no pause between the attempts.
        test_support::eventually(
            [&] {
                channel = device_->accept(100ms);
                return channel != nullptr;
            },
            10s, 0ms);
        EXPECT_TRUE(channel) << "no controller reached the device";
        return channel;
    }

    test_support::TempDir logs_{"link-test"};
    std::uint16_t relay_port_ = 0;
    pid_t relay_pid_ = -1;
    const Identity controller_ = Identity::from_seed({0xc0});
    const Identity device_identity_ = Identity::from_seed({0xde});
    std::unique_ptr<DeviceLink> device_;
    std::unique_ptr<StreamTransport> transport_;
    Events events_;
};

Consent allow_all(const EndpointKey&) {
    return Consent::Allow;
}

TEST_F(LinkTest, EventsReachTheControllerInOrderAndInputReachesTheDevice) {
    EndpointKey asked_about{};
    device_ = start_device(device_identity_, [&](const EndpointKey& controller) {
        asked_about = controller;
        return Consent::Allow;
    });
    open_stream(device_identity_);
    auto channel = accepted();
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->controller(), controller_.public_key);
    EXPECT_EQ(asked_about, controller_.public_key);

    const std::vector<std::uint8_t> access_unit{0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x33};
    const std::vector<std::uint8_t> large(3u << 20, 0x42);  // a key frame of a busy screen
    EXPECT_EQ(channel->send({DeviceStreamEvent::SurfaceReady{1280, 720}}), SendResult::Queued);
    EXPECT_EQ(channel->send({DeviceStreamEvent::Payload{access_unit}}), SendResult::Queued);
    EXPECT_EQ(channel->send({DeviceStreamEvent::Payload{large}}), SendResult::Queued);
    const auto events = events_.until_count(4);
    ASSERT_EQ(events.size(), 4U);
    EXPECT_EQ(events[0], (DeviceStreamEvent{kSerial, DeviceStreamEvent::Waiting{}}));
    EXPECT_EQ(events[1], (DeviceStreamEvent{kSerial, DeviceStreamEvent::SurfaceReady{1280, 720}}));
    EXPECT_EQ(events[2], (DeviceStreamEvent{kSerial, DeviceStreamEvent::Payload{access_unit}}));
    EXPECT_EQ(events[3], (DeviceStreamEvent{kSerial, DeviceStreamEvent::Payload{large}}));

    const std::vector<DeviceInput> inputs{
        DeviceInput{DeviceInput::PointerMotion{640.5, 360.25}},
        DeviceInput{DeviceInput::PressPrelude{1}},
        DeviceInput{DeviceInput::PointerButton{true, 0x110}},
        DeviceInput{DeviceInput::PointerButton{false, 0x110}},
        DeviceInput{DeviceInput::Key{true, 30, 0}},
        DeviceInput{DeviceInput::Key{false, 30, 0}},
    };
    for (const DeviceInput& input : inputs)
        transport_->send_input(kSerial, input);
    for (const DeviceInput& expected : inputs) {
        auto got = channel->next_input(5s);
        ASSERT_TRUE(std::holds_alternative<DeviceInput>(got));
        EXPECT_EQ(std::get<DeviceInput>(got), expected);
    }

    // The controller closes: the device hears it, and the controller reports nothing more.
    transport_->close(kSerial);
    auto closed = channel->next_input(5s);
    ASSERT_TRUE(std::holds_alternative<ChannelClosed>(closed));
    EXPECT_EQ(std::get<ChannelClosed>(closed).text, "the controller closed the stream");
    EXPECT_EQ(events_.now().size(), 4U);
}

TEST_F(LinkTest, AControllerThatCannotTakeEventsHoldsTheDeviceBackAndLosesNothingQueued) {
    device_ = start_device(device_identity_, allow_all, 2u << 20);
    open_stream(device_identity_);
    auto channel = accepted();
    ASSERT_TRUE(channel);
    ASSERT_EQ(events_.until_count(1).size(), 1U);

    // The host's inbox is full: the controller stops reading, the relay and the sockets fill up,
    // and the device's queue with them, until send() says so instead of growing without end.
    events_.refusing = true;
    const std::size_t size = 256u << 10;
    std::size_t queued = 0;
    bool congested = false;
    for (int attempt = 0; attempt < 2000 && !congested; ++attempt) {
        std::vector<std::uint8_t> payload(size, 0);
        payload[0] = static_cast<std::uint8_t>(queued);
        payload[1] = static_cast<std::uint8_t>(queued >> 8);
        const SendResult sent = channel->send({DeviceStreamEvent::Payload{std::move(payload)}});
        if (sent == SendResult::Queued)
            ++queued;
        congested = sent == SendResult::Congested;
        if (!congested)
            std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(congested) << "the device's queue grew without a bound";

    // Once the inbox takes events again, every queued payload arrives, in order.
    events_.refusing = false;
    const auto events = events_.until_count(1 + queued, 60s);
    ASSERT_EQ(events.size(), 1 + queued);
    for (std::size_t i = 0; i < queued; ++i) {
        const auto* payload = std::get_if<DeviceStreamEvent::Payload>(&events[1 + i].kind);
        ASSERT_NE(payload, nullptr);
        ASSERT_EQ(payload->bytes.size(), size);
        EXPECT_EQ(payload->bytes[0] | (payload->bytes[1] << 8), static_cast<int>(i & 0xffff));
    }
}

TEST_F(LinkTest, EachEndOfAStreamArrivesAsItsOwnReason) {
    const struct {
        const char* name;
        // Ends the stream from the far side, given the device's channel.
        std::function<void(LinkTest&, DeviceChannel&)> end;
        EndReason reason;
    } cases[] = {
        {"the device closes the stream",
         [](LinkTest&, DeviceChannel& channel) { channel.end({EndReason::ControlClosed{}}); },
         {EndReason::ControlClosed{}}},
        {"the device withdraws consent",
         [](LinkTest&, DeviceChannel& channel) { channel.end({EndReason::TargetRevoked{}}); },
         {EndReason::TargetRevoked{}}},
        {"the device reports a failure of its own",
         [](LinkTest&, DeviceChannel& channel) {
             channel.end({EndReason::Other{"The shared display closed"}});
         },
         {EndReason::Other{"The shared display closed"}}},
        {"the device is gone",
         [](LinkTest&, DeviceChannel& channel) { channel.abandon(); },
         {EndReason::TargetDisconnected{}}},
        {"the relay is lost",
         [](LinkTest& test, DeviceChannel&) { test.kill_relay(); },
         {EndReason::RelayDisconnected{}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (relay_pid_ < 0)
            start_relay();
        events_.clear();
        device_ = start_device(device_identity_, allow_all);
        open_stream(device_identity_);
        auto channel = accepted();
        ASSERT_TRUE(channel);
        ASSERT_EQ(channel->send({DeviceStreamEvent::SurfaceReady{64, 48}}), SendResult::Queued);
        ASSERT_EQ(events_.until_count(2).size(), 2U);
        c.end(*this, *channel);
        const auto events = events_.until_ended();
        ASSERT_EQ(events.size(), 3U);
        EXPECT_EQ(events[2], ended(c.reason));
        transport_.reset();
        channel.reset();
        device_.reset();
    }
}

TEST_F(LinkTest, ADeviceThatRefusesConsentEndsTheStreamAsRevokedAndSharesNothing) {
    std::atomic<int> asked{0};
    device_ = start_device(device_identity_, [&](const EndpointKey&) {
        ++asked;
        return Consent::Refuse;
    });
    open_stream(device_identity_);
    const auto events = events_.until_ended();
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0], (DeviceStreamEvent{kSerial, DeviceStreamEvent::Waiting{}}));
    EXPECT_EQ(events[1], ended({EndReason::TargetRevoked{}}));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(device_->accept(200ms)) << "a refused controller is never handed out";
}

TEST_F(LinkTest, StreamsThatCannotReachTheirDeviceSayWhy) {
    device_ = start_device(device_identity_, allow_all);
    const Identity absent = Identity::from_seed({0xab});
    const std::uint16_t nobody = test_support::free_port();
    const struct {
        const char* name;
        const Identity& device;
        std::vector<RelayAddress> relays;
        std::function<bool(const EndReason&)> expected;
    } cases[] = {
        {"the device is at no relay",
         absent,
         {},
         [](const EndReason& r) { return r == EndReason{EndReason::TargetDisconnected{}}; }},
        {"no relay listens",
         device_identity_,
         {RelayAddress{"127.0.0.1", nobody}},
         [&](const EndReason& r) {
             const auto* other = std::get_if<EndReason::Other>(&r.value);
             return other != nullptr &&
                    other->text.starts_with("No Orvo relay could be reached: 127.0.0.1:" +
                                            std::to_string(nobody) + ": ");
         }},
        {"the first relay is down, the second has the device",
         device_identity_,
         {RelayAddress{"127.0.0.1", nobody}, relay()},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events_.clear();
        open_stream(c.device, c.relays);
        if (c.expected) {
            const auto events = events_.until_ended();
            ASSERT_EQ(events.size(), 1U);
            EXPECT_TRUE(c.expected(std::get<DeviceStreamEvent::Ended>(events[0].kind).reason));
        } else {
            auto channel = accepted();
            ASSERT_TRUE(channel);
            const auto events = events_.until_count(1);
            ASSERT_EQ(events.size(), 1U);
            EXPECT_EQ(events[0], (DeviceStreamEvent{kSerial, DeviceStreamEvent::Waiting{}}));
        }
        transport_.reset();
    }
}

// A relay in front of the real one that passes one controller's stream on. It may lie, asking
// the real relay for another device than the controller asked for, and it may stall: keep both
// connections open and pass nothing any more, as a relay that hangs would.
class ForwardingRelay {
  public:
    ForwardingRelay(RelayAddress real, std::optional<EndpointKey> substitute)
        : real_(std::move(real)), substitute_(substitute) {
        port_ = test_support::free_port();
        listener_ = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port_);
        const int on = 1;
        ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        listening_ =
            ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(listener_.get(), 4) == 0;
        thread_ = std::thread([this] { serve(); });
    }
    ~ForwardingRelay() {
        stop_.ring();
        thread_.join();
    }
    bool listening() const { return listening_; }
    RelayAddress address() const { return {"127.0.0.1", port_}; }
    void stall() { stalled_ = true; }

  private:
    void serve() {
        if (wait_for(listener_.get(), POLLIN, Clock::now() + 30s, stop_) != Readiness::Ready)
            return;
        Fd controller(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        FrameReader reader(relay::kMaxRelayFrameBytes);
        auto request = read_message_within(controller.get(), reader, Clock::now() + 10s, stop_);
        if (!std::holds_alternative<relay::Message>(request))
            return;
        const auto* connect = std::get_if<relay::Connect>(&std::get<relay::Message>(request));
        if (connect == nullptr)
            return;
        auto connected = connect_within(real_, Clock::now() + 10s, stop_);
        if (!std::holds_alternative<Fd>(connected))
            return;
        Fd upstream = std::get<Fd>(std::move(connected));
        const EndpointKey asked = substitute_.value_or(connect->device);
        if (write_all_within(upstream.get(),
                             relay::encode(relay::Connect{relay::kProtocolVersion, asked}),
                             Clock::now() + 10s, stop_))
            return;
        // From here on, bytes pass both ways untouched until the relay stalls.
        std::uint8_t buffer[65536];
        while (true) {
            const short events = stalled_ ? 0 : POLLIN;
            pollfd fds[3] = {{controller.get(), events, 0},
                             {upstream.get(), events, 0},
                             {stop_.fd(), POLLIN, 0}};
            ::poll(fds, 3, 100);
            if (fds[2].revents != 0)
                return;
            for (int side = 0; side < 2 && !stalled_; ++side) {
                if (fds[side].revents == 0)
                    continue;
                const int from = side == 0 ? controller.get() : upstream.get();
                const int to = side == 0 ? upstream.get() : controller.get();
                const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
                if (got <= 0)
                    return;
                ::fcntl(to, F_SETFL, 0);
                if (::send(to, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got)
                    return;
            }
        }
    }

    RelayAddress real_;
    std::optional<EndpointKey> substitute_;
    std::uint16_t port_ = 0;
    Fd listener_;
    bool listening_ = false;
    std::atomic<bool> stalled_{false};
    WakeFd stop_;
    std::thread thread_;
};

TEST_F(LinkTest, ARelaySplicingToAnotherDeviceEndsOnTheKeyCheckBeforeAnyRecordIsDelivered) {
    // The expected device is registered too; the lying relay hands the controller another one,
    // which would share at once if it ever got a channel.
    device_ = start_device(device_identity_, allow_all);
    const Identity wrong = Identity::from_seed({0x77});
    auto wrong_device = start_device(wrong, allow_all);
    std::atomic<bool> stop{false};
    std::atomic<bool> wrong_device_got_a_channel{false};
    std::thread sharing([&] {
        while (!stop) {
            if (auto channel = wrong_device->accept(100ms)) {
                wrong_device_got_a_channel = true;
                channel->send({DeviceStreamEvent::SurfaceReady{64, 48}});
                channel->send({DeviceStreamEvent::Payload{{0, 0, 0, 1, 0x65}}});
            }
        }
    });
    ForwardingRelay liar(relay(), wrong.public_key);
    ASSERT_TRUE(liar.listening());
    open_stream(device_identity_, {liar.address()});
    const auto events = events_.until_ended();
    stop = true;
    sharing.join();
    ASSERT_EQ(events.size(), 1U) << "nothing but the end reaches the application";
    EXPECT_EQ(events[0], ended({EndReason::Other{kKeyMismatchText}}));
    EXPECT_FALSE(wrong_device_got_a_channel);
}

TEST_F(LinkTest, WhenTheStreamGoesSilentBothEndsGiveUpAfterTheirIdleTime) {
    const LinkTiming quick{std::chrono::milliseconds(200), std::chrono::milliseconds(1000)};
    DeviceLinkOptions options;
    options.identity = device_identity_;
    options.relays = {relay()};
    options.consent = allow_all;
    options.timing = quick;
    auto started = DeviceLink::start(std::move(options));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<DeviceLink>>(started));
    device_ = std::get<std::unique_ptr<DeviceLink>>(std::move(started));
    test_support::eventually([&] { return device_->registered_relays() > 0; }, 10s);

    ForwardingRelay hanging(relay(), std::nullopt);
    ASSERT_TRUE(hanging.listening());
    transport_ = make_relay_transport({controller_, {hanging.address()}, quick});
    transport_->open(device_identity_.public_key, kSerial, events_);
    auto channel = accepted();
    ASSERT_TRUE(channel);
    // Keepalives carry a quiet stream well past the idle time.
    std::this_thread::sleep_for(2500ms);
    ASSERT_EQ(events_.now().size(), 1U) << "a quiet stream is not a lost one";
    EXPECT_FALSE(channel->closed());

    hanging.stall();
    const auto events = events_.until_ended(10s);
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[1], ended({EndReason::TargetDisconnected{}}));
    auto closed = channel->next_input(10s);
    ASSERT_TRUE(std::holds_alternative<ChannelClosed>(closed));
    EXPECT_EQ(std::get<ChannelClosed>(closed).text, "the controller went silent");
}

}  // namespace
}  // namespace orvo_callstream::link
