// The relay's protocol against a relay on 127.0.0.1, spoken by hand: registration proves the
// device's key, an unknown endpoint id is answered at once, a controller and its device are
// spliced (device bytes reach the controller in Data frames, the device's end as PeerClosed),
// and every limit turns the excess away with a reason.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "relay.hpp"
#include "runtime/callstream/link/identity.hpp"
#include "runtime/callstream/link/relay_protocol.hpp"

namespace remote_relay {
namespace {

namespace link = orvo_callstream::link;
namespace relay = orvo_callstream::link::relay;
using namespace std::chrono_literals;

// A blocking client connection that speaks relay messages.
class Client {
  public:
    explicit Client(std::uint16_t port) {
        fd_ = link::Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        connected_ = ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        timeval timeout{5, 0};
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    bool connected() const { return connected_; }

    void say(const relay::Message& message) { raw(relay::encode(message)); }
    void raw(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    // The next message; a text when the connection closed or nothing came in time.
    std::variant<relay::Message, std::string> hear(std::size_t cap = relay::kMaxRelayFrameBytes) {
        link::FrameReader& reader = cap == relay::kMaxRelayFrameBytes ? control_ : data_;
        while (true) {
            auto next = reader.next();
            if (auto* frame = std::get_if<link::Frame>(&next)) {
                auto message = relay::decode(frame->body);
                if (auto* error = std::get_if<link::RecordError>(&message))
                    return error->text;
                return std::get<relay::Message>(message);
            }
            if (auto* error = std::get_if<link::RecordError>(&next))
                return error->text;
            std::uint8_t chunk[4096];
            const ssize_t got = ::recv(fd_.get(), chunk, sizeof chunk, 0);
            if (got == 0)
                return std::string("closed");
            if (got < 0)
                return std::string("nothing came");
            reader.append({chunk, static_cast<std::size_t>(got)});
        }
    }
    // True when the relay closes the connection without saying more.
    bool closed_by_relay() {
        auto next = hear();
        return std::holds_alternative<std::string>(next) && std::get<std::string>(next) == "closed";
    }
    std::vector<std::uint8_t> read_raw(std::size_t count) {
        std::vector<std::uint8_t> bytes;
        while (bytes.size() < count) {
            std::uint8_t chunk[4096];
            const ssize_t got =
                ::recv(fd_.get(), chunk, std::min(sizeof chunk, count - bytes.size()), 0);
            if (got <= 0)
                break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        return bytes;
    }
    void close() { fd_.reset(); }
    int fd() const { return fd_.get(); }

  private:
    link::Fd fd_;
    bool connected_ = false;
    link::FrameReader control_{relay::kMaxRelayFrameBytes};
    link::FrameReader data_{relay::kMaxDataFrameBytes};
};

class RelayTest : public ::testing::Test {
  protected:
    void start(RelayLimits limits = {}) {
        auto listening = Relay::listen("127.0.0.1", 0, limits);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Relay>>(listening))
            << std::get<std::string>(listening);
        relay_ = std::move(std::get<std::unique_ptr<Relay>>(listening));
        thread_ = std::thread([this] { relay_->run(); });
    }
    void TearDown() override {
        if (relay_) {
            relay_->stop();
            thread_.join();
        }
    }

    std::uint16_t port() const { return relay_->port(); }

    // A device that registered with a valid proof; its control connection stays open.
    std::unique_ptr<Client> register_device(const link::Identity& device) {
        auto client = std::make_unique<Client>(port());
        client->say(relay::Register{relay::kProtocolVersion, device.public_key});
        auto challenge = client->hear();
        EXPECT_TRUE(std::holds_alternative<relay::Message>(challenge));
        const auto nonce = std::get<relay::Challenge>(std::get<relay::Message>(challenge)).nonce;
        client->say(
            relay::Proof{device.sign(relay::registration_message(nonce, device.public_key))});
        return client;
    }

    static bool heard(Client& client, const relay::Message& expected) {
        auto got = client.hear();
        if (auto* text = std::get_if<std::string>(&got)) {
            ADD_FAILURE() << "expected a message, got: " << *text;
            return false;
        }
        return std::get<relay::Message>(got) == expected;
    }

    std::unique_ptr<Relay> relay_;
    std::thread thread_;
    const link::Identity device_ = link::Identity::from_seed({1});
    const link::Identity other_ = link::Identity::from_seed({2});
};

TEST_F(RelayTest, RegistrationNeedsASignatureOfTheFreshChallengeByTheRegisteredKey) {
    start();
    const struct {
        const char* name;
        // Builds the proof from the relay's nonce.
        std::function<relay::Signature(const relay::Nonce&)> proof;
        bool registered;
    } cases[] = {
        {"signed by the device",
         [&](const relay::Nonce& n) {
             return device_.sign(relay::registration_message(n, device_.public_key));
         },
         true},
        {"signed by another key",
         [&](const relay::Nonce& n) {
             return other_.sign(relay::registration_message(n, device_.public_key));
         },
         false},
        {"signed for another nonce",
         [&](const relay::Nonce& n) {
             relay::Nonce old = n;
             old[0] ^= 1;
             return device_.sign(relay::registration_message(old, device_.public_key));
         },
         false},
        {"a signature naming another key",
         [&](const relay::Nonce& n) {
             return device_.sign(relay::registration_message(n, other_.public_key));
         },
         false},
        {"no signature at all", [](const relay::Nonce&) { return relay::Signature{}; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(port());
        ASSERT_TRUE(client.connected());
        client.say(relay::Register{relay::kProtocolVersion, device_.public_key});
        auto challenge = client.hear();
        ASSERT_TRUE(std::holds_alternative<relay::Message>(challenge));
        const auto nonce = std::get<relay::Challenge>(std::get<relay::Message>(challenge)).nonce;
        client.say(relay::Proof{c.proof(nonce)});
        if (c.registered) {
            EXPECT_TRUE(heard(client, relay::Registered{}));
        } else {
            EXPECT_TRUE(
                heard(client, relay::Refused{"the signature does not prove the device's key"}));
            EXPECT_TRUE(client.closed_by_relay());
            // Nobody can reach the device through the failed registration.
            Client controller(port());
            controller.say(relay::Connect{relay::kProtocolVersion, other_.public_key});
            EXPECT_TRUE(heard(controller, relay::Unknown{}));
        }
    }
}

TEST_F(RelayTest, EveryChallengeIsFresh) {
    start();
    std::vector<relay::Nonce> nonces;
    for (int i = 0; i < 3; ++i) {
        Client client(port());
        client.say(relay::Register{relay::kProtocolVersion, device_.public_key});
        auto challenge = client.hear();
        ASSERT_TRUE(std::holds_alternative<relay::Message>(challenge));
        nonces.push_back(std::get<relay::Challenge>(std::get<relay::Message>(challenge)).nonce);
    }
    EXPECT_NE(nonces[0], nonces[1]);
    EXPECT_NE(nonces[1], nonces[2]);
}

TEST_F(RelayTest, AnUnknownEndpointIdIsAnsweredAtOnce) {
    start();
    auto device = register_device(device_);
    ASSERT_TRUE(heard(*device, relay::Registered{}));
    Client controller(port());
    const auto asked = link::Clock::now();
    controller.say(relay::Connect{relay::kProtocolVersion, other_.public_key});
    EXPECT_TRUE(heard(controller, relay::Unknown{}));
    // At once: long before the time a registered device would be given to answer.
    EXPECT_LT(link::Clock::now() - asked, 2s);
    EXPECT_TRUE(controller.closed_by_relay());
}

TEST_F(RelayTest, AControllerAndItsDeviceAreSplicedAndTheDevicesEndIsReported) {
    start();
    auto device = register_device(device_);
    ASSERT_TRUE(heard(*device, relay::Registered{}));
    Client controller(port());
    controller.say(relay::Connect{relay::kProtocolVersion, device_.public_key});
    auto incoming = device->hear();
    ASSERT_TRUE(std::holds_alternative<relay::Message>(incoming));
    const auto token = std::get<relay::Incoming>(std::get<relay::Message>(incoming)).token;

    Client data(port());
    data.say(relay::Accept{relay::kProtocolVersion, token});
    ASSERT_TRUE(heard(data, relay::Spliced{}));
    ASSERT_TRUE(heard(controller, relay::Spliced{}));

    // Controller to device: as they are. Device to controller: inside Data frames.
    const std::vector<std::uint8_t> hello{'c', 'l', 'i', 'e', 'n', 't'};
    controller.raw(hello);
    EXPECT_EQ(data.read_raw(hello.size()), hello);
    const std::vector<std::uint8_t> big(200000, 0x5a);
    data.raw(big);
    std::vector<std::uint8_t> carried;
    while (carried.size() < big.size()) {
        auto got = controller.hear(relay::kMaxDataFrameBytes);
        ASSERT_TRUE(std::holds_alternative<relay::Message>(got));
        const auto& bytes = std::get<relay::Data>(std::get<relay::Message>(got)).bytes;
        carried.insert(carried.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(carried, big);

    // The token was good once.
    Client again(port());
    again.say(relay::Accept{relay::kProtocolVersion, token});
    EXPECT_TRUE(heard(again, relay::Refused{"no controller waits for this device"}));

    data.close();
    auto end = controller.hear(relay::kMaxDataFrameBytes);
    ASSERT_TRUE(std::holds_alternative<relay::Message>(end));
    EXPECT_EQ(std::get<relay::Message>(end), relay::Message{relay::PeerClosed{}});
    EXPECT_TRUE(controller.closed_by_relay());
}

TEST_F(RelayTest, AControllerThatLeavesBeforeItsDeviceAnswersFreesItsPlace) {
    RelayLimits limits;
    limits.max_pending = 1;
    start(limits);
    auto device = register_device(device_);
    ASSERT_TRUE(heard(*device, relay::Registered{}));
    auto leaving = std::make_unique<Client>(port());
    leaving->say(relay::Connect{relay::kProtocolVersion, device_.public_key});
    auto incoming = device->hear();
    ASSERT_TRUE(std::holds_alternative<relay::Message>(incoming));
    const auto token = std::get<relay::Incoming>(std::get<relay::Message>(incoming)).token;
    leaving.reset();
    std::this_thread::sleep_for(200ms);

    // The device's late answer finds nobody, and the waiting place is free for the next one.
    Client late(port());
    late.say(relay::Accept{relay::kProtocolVersion, token});
    EXPECT_TRUE(heard(late, relay::Refused{"no controller waits for this device"}));
    Client next(port());
    next.say(relay::Connect{relay::kProtocolVersion, device_.public_key});
    auto next_incoming = device->hear();
    ASSERT_TRUE(std::holds_alternative<relay::Message>(next_incoming));
    EXPECT_TRUE(std::holds_alternative<relay::Incoming>(std::get<relay::Message>(next_incoming)));
}

TEST_F(RelayTest, ProtocolFaultsAreRefusedWithAReason) {
    start();
    auto device = register_device(device_);
    ASSERT_TRUE(heard(*device, relay::Registered{}));
    const struct {
        const char* name;
        std::vector<std::uint8_t> sent;
        const char* refusal;
    } cases[] = {
        {"another version", relay::encode(relay::Connect{9, device_.public_key}),
         "this relay speaks version 1"},
        {"an accept nobody waits for", relay::encode(relay::Accept{relay::kProtocolVersion, {}}),
         "no controller waits for this device"},
        {"a proof without a challenge", relay::encode(relay::Proof{}), "unexpected Proof"},
        {"a message only the relay sends", relay::encode(relay::Spliced{}), "unexpected message"},
        {"an oversize frame", {0, 0, 0x10, 0, 1}, "frame of 4096 bytes is over the limit of 1024"},
        {"bytes that are not a message", {0, 0, 0, 1, 0xee}, "unknown relay message 238"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(port());
        client.raw(c.sent);
        EXPECT_TRUE(heard(client, relay::Refused{c.refusal}));
        EXPECT_TRUE(client.closed_by_relay());
    }
}

TEST_F(RelayTest, BytesSentBeforeTheSpliceAreRefused) {
    start();
    auto device = register_device(device_);
    ASSERT_TRUE(heard(*device, relay::Registered{}));
    Client controller(port());
    auto bytes = relay::encode(relay::Connect{relay::kProtocolVersion, device_.public_key});
    bytes.push_back(0x16);  // a TLS record sent too early
    controller.raw(bytes);
    EXPECT_TRUE(heard(controller, relay::Refused{"bytes were sent before the splice"}));
}

TEST_F(RelayTest, LimitsTurnTheExcessAway) {
    RelayLimits limits;
    limits.max_registrations = 1;
    limits.max_pending = 1;
    limits.device_answer = 1s;
    start(limits);
    auto device = register_device(device_);
    ASSERT_TRUE(heard(*device, relay::Registered{}));

    // A second device does not fit.
    Client second(port());
    second.say(relay::Register{relay::kProtocolVersion, other_.public_key});
    EXPECT_TRUE(heard(second, relay::Refused{"the relay is full: no more devices can register"}));

    // One controller may wait for the device; the next is turned away.
    Client waiting(port());
    waiting.say(relay::Connect{relay::kProtocolVersion, device_.public_key});
    auto incoming = device->hear();
    ASSERT_TRUE(std::holds_alternative<relay::Message>(incoming));
    Client turned_away(port());
    turned_away.say(relay::Connect{relay::kProtocolVersion, device_.public_key});
    EXPECT_TRUE(
        heard(turned_away, relay::Refused{"the relay is busy: too many streams are being set up"}));

    // The device never answers: the waiting controller hears so, and its place is free again.
    EXPECT_TRUE(heard(waiting, relay::NoAnswer{}));
    Client later(port());
    later.say(relay::Connect{relay::kProtocolVersion, device_.public_key});
    auto next_incoming = device->hear();
    ASSERT_TRUE(std::holds_alternative<relay::Message>(next_incoming));
    EXPECT_TRUE(std::holds_alternative<relay::Incoming>(std::get<relay::Message>(next_incoming)));

    // The device registers again on a new connection: it replaces itself, within the limit.
    auto again = register_device(device_);
    EXPECT_TRUE(heard(*again, relay::Registered{}));
    EXPECT_TRUE(device->closed_by_relay());
}

TEST_F(RelayTest, ConnectionsBeyondTheLimitAreClosedAtOnce) {
    RelayLimits limits;
    limits.max_connections = 2;
    start(limits);
    // Two devices half-way through registering hold both places.
    Client a(port());
    Client b(port());
    for (Client* client : {&a, &b}) {
        client->say(relay::Register{relay::kProtocolVersion, device_.public_key});
        auto challenge = client->hear();
        ASSERT_TRUE(std::holds_alternative<relay::Message>(challenge));
    }
    Client c(port());
    EXPECT_TRUE(c.closed_by_relay());
    // A place that frees up is taken again.
    a.close();
    std::this_thread::sleep_for(200ms);
    Client d(port());
    d.say(relay::Connect{relay::kProtocolVersion, other_.public_key});
    EXPECT_TRUE(heard(d, relay::Unknown{}));
}

TEST_F(RelayTest, SilentConnectionsAreClosed) {
    RelayLimits limits;
    limits.first_message = 300ms;
    limits.idle = 500ms;
    start(limits);
    Client silent(port());
    EXPECT_TRUE(silent.closed_by_relay());
    // A registered device that stops talking is dropped after the idle time, and with it its
    // registration.
    auto device = register_device(device_);
    ASSERT_TRUE(heard(*device, relay::Registered{}));
    EXPECT_TRUE(device->closed_by_relay());
    Client controller(port());
    controller.say(relay::Connect{relay::kProtocolVersion, device_.public_key});
    EXPECT_TRUE(heard(controller, relay::Unknown{}));
}

TEST_F(RelayTest, AStreamCarriesNoMoreThanItsRatePerSecond) {
    RelayLimits limits;
    limits.bytes_per_second = 50000;
    start(limits);
    auto device = register_device(device_);
    ASSERT_TRUE(heard(*device, relay::Registered{}));
    Client controller(port());
    controller.say(relay::Connect{relay::kProtocolVersion, device_.public_key});
    auto incoming = device->hear();
    ASSERT_TRUE(std::holds_alternative<relay::Message>(incoming));
    Client data(port());
    data.say(relay::Accept{relay::kProtocolVersion,
                           std::get<relay::Incoming>(std::get<relay::Message>(incoming)).token});
    ASSERT_TRUE(heard(data, relay::Spliced{}));
    ASSERT_TRUE(heard(controller, relay::Spliced{}));

    // Far more than the rate, sent at once; the controller side reads for one second.
    std::thread sender([&] { data.raw(std::vector<std::uint8_t>(400000, 1)); });
    const auto start_time = link::Clock::now();
    std::size_t carried = 0;
    timeval short_wait{0, 100000};
    ::setsockopt(controller.fd(), SOL_SOCKET, SO_RCVTIMEO, &short_wait, sizeof short_wait);
    while (link::Clock::now() - start_time < 1s) {
        auto got = controller.hear(relay::kMaxDataFrameBytes);
        if (auto* message = std::get_if<relay::Message>(&got))
            carried += std::get<relay::Data>(*message).bytes.size();
    }
    const double seconds = std::chrono::duration<double>(link::Clock::now() - start_time).count();
    // One second's worth may pass at once (the burst), then the rate: never much more.
    EXPECT_LE(static_cast<double>(carried), 50000.0 * (1.0 + seconds) + 65536);
    EXPECT_GT(carried, 0U);
    data.close();
    controller.close();
    sender.join();
}

}  // namespace
}  // namespace remote_relay
