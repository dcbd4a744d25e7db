// The encrypted channel in memory: a controller and a device handshake by handing each other
// their bytes. The controller accepts exactly the device key it asked for; the device learns the
// controller's proven key; records pass both ways; close_notify is seen as a clean close.

#include <gtest/gtest.h>

#include "runtime/callstream/link/records.hpp"
#include "runtime/callstream/link/tls.hpp"

namespace orvo_callstream::link {
namespace {

struct Pair {
    std::unique_ptr<TlsChannel> client;
    std::unique_ptr<TlsChannel> server;
    HandshakeProgress client_progress = HandshakeMore{};
    HandshakeProgress server_progress = HandshakeMore{};

    Pair(const Identity& controller, const Identity& device, const EndpointKey& expected) {
        client = std::get<std::unique_ptr<TlsChannel>>(TlsChannel::create(
            std::get<std::shared_ptr<TlsContext>>(make_tls_context(TlsRole::Client, controller)),
            expected));
        server = std::get<std::unique_ptr<TlsChannel>>(TlsChannel::create(
            std::get<std::shared_ptr<TlsContext>>(make_tls_context(TlsRole::Server, device)),
            std::nullopt));
    }

    // Runs both handshakes, moving bytes between them, until neither makes progress.
    void handshake() {
        for (int round = 0; round < 10; ++round) {
            client_progress = client->handshake();
            pass(*client, *server);
            server_progress = server->handshake();
            pass(*server, *client);
        }
    }

    static void pass(TlsChannel& from, TlsChannel& to) {
        std::vector<std::uint8_t> bytes;
        from.take_output(bytes);
        to.feed(bytes);
    }
};

TEST(LinkTlsTest, TheControllerAcceptsOnlyTheDeviceKeyItAskedFor) {
    const Identity controller = Identity::from_seed({1});
    const Identity device = Identity::from_seed({2});
    const Identity impostor = Identity::from_seed({3});
    const struct {
        const char* name;
        const Identity& serving;
        bool accepted;
    } cases[] = {
        {"the expected device", device, true},
        {"another device", impostor, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pair pair(controller, c.serving, device.public_key);
        pair.handshake();
        if (c.accepted) {
            ASSERT_TRUE(std::holds_alternative<HandshakeDone>(pair.client_progress));
            ASSERT_TRUE(std::holds_alternative<HandshakeDone>(pair.server_progress));
            EXPECT_EQ(pair.client->peer_key(), device.public_key);
            EXPECT_EQ(pair.server->peer_key(), controller.public_key);
        } else {
            ASSERT_TRUE(std::holds_alternative<HandshakeFailed>(pair.client_progress));
            EXPECT_TRUE(std::get<HandshakeFailed>(pair.client_progress).key_mismatch);
            EXPECT_FALSE(pair.client->peer_key().has_value());
            EXPECT_FALSE(std::holds_alternative<HandshakeDone>(pair.server_progress))
                << "the impostor never gets a channel";
        }
    }
}

TEST(LinkTlsTest, RecordsCrossTheChannelAndCloseNotifyEndsItCleanly) {
    const Identity controller = Identity::from_seed({4});
    const Identity device = Identity::from_seed({5});
    Pair pair(controller, device, device.public_key);
    pair.handshake();
    ASSERT_TRUE(std::holds_alternative<HandshakeDone>(pair.server_progress));

    const auto sent =
        encode_device_record({DeviceStreamEvent::Payload{std::vector<std::uint8_t>(100000, 9)}});
    ASSERT_TRUE(pair.server->write(sent));
    Pair::pass(*pair.server, *pair.client);
    std::vector<std::uint8_t> plain;
    EXPECT_EQ(pair.client->read(plain), TlsReadState::Open);
    EXPECT_EQ(plain, sent);

    const auto input = encode_controller_record({DeviceInput{DeviceInput::Key{true, 30, 0}}});
    ASSERT_TRUE(pair.client->write(input));
    Pair::pass(*pair.client, *pair.server);
    plain.clear();
    EXPECT_EQ(pair.server->read(plain), TlsReadState::Open);
    EXPECT_EQ(plain, input);

    pair.server->close();
    Pair::pass(*pair.server, *pair.client);
    plain.clear();
    EXPECT_EQ(pair.client->read(plain), TlsReadState::Closed);
    EXPECT_TRUE(plain.empty());
}

TEST(LinkTlsTest, BytesThatAreNotTlsFailTheHandshakeWithAText) {
    const Identity device = Identity::from_seed({6});
    auto server = std::get<std::unique_ptr<TlsChannel>>(TlsChannel::create(
        std::get<std::shared_ptr<TlsContext>>(make_tls_context(TlsRole::Server, device)),
        std::nullopt));
    const std::string garbage = "GET / HTTP/1.1\r\nHost: relay\r\n\r\n";
    server->feed({reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size()});
    const auto progress = server->handshake();
    ASSERT_TRUE(std::holds_alternative<HandshakeFailed>(progress));
    EXPECT_FALSE(std::get<HandshakeFailed>(progress).text.empty());
    EXPECT_FALSE(std::get<HandshakeFailed>(progress).key_mismatch);
}

}  // namespace
}  // namespace orvo_callstream::link
