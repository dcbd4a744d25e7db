// The messages spoken with a relay: each survives a round trip, and short, long or unprintable
// ones are refused.

#include <gtest/gtest.h>

#include "runtime/callstream/link/relay_protocol.hpp"

namespace orvo_callstream::link::relay {
namespace {

std::vector<std::uint8_t> body_of(const Message& message) {
    const auto frame = encode(message);
    return {frame.begin() + kFrameHeaderBytes, frame.end()};
}

TEST(RelayMessagesTest, EveryMessageSurvivesARoundTrip) {
    EndpointKey key{};
    key[0] = 7;
    key[31] = 9;
    const struct {
        const char* name;
        Message message;
    } cases[] = {
        {"register", Register{kProtocolVersion, key}},
        {"register of another version", Register{2, key}},
        {"challenge", Challenge{Nonce{1, 2, 3}}},
        {"proof", Proof{Signature{4, 5}}},
        {"registered", Registered{}},
        {"incoming", Incoming{Token{6}}},
        {"connect", Connect{kProtocolVersion, key}},
        {"accept", Accept{kProtocolVersion, Token{8}}},
        {"spliced", Spliced{}},
        {"unknown", Unknown{}},
        {"no answer", NoAnswer{}},
        {"refused", Refused{"the relay is full"}},
        {"ping", Ping{}},
        {"data", Data{std::vector<std::uint8_t>(kMaxDataFrameBytes - 1, 3)}},
        {"peer closed", PeerClosed{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = encode(c.message);
        const std::size_t cap =
            std::holds_alternative<Data>(c.message) ? kMaxDataFrameBytes : kMaxRelayFrameBytes;
        FrameReader reader(cap);
        reader.append(frame);
        auto next = reader.next();
        ASSERT_TRUE(std::holds_alternative<Frame>(next));
        auto decoded = decode(std::get<Frame>(next).body);
        ASSERT_TRUE(std::holds_alternative<Message>(decoded))
            << std::get<RecordError>(decoded).text;
        EXPECT_EQ(std::get<Message>(decoded), c.message);
    }
}

TEST(RelayMessagesTest, MalformedMessagesAreRefused) {
    auto cut = [](const Message& message, std::size_t less) {
        auto body = body_of(message);
        body.erase(body.end() - static_cast<std::ptrdiff_t>(less), body.end());
        return body;
    };
    auto longer = [](const Message& message) {
        auto body = body_of(message);
        body.push_back(0);
        return body;
    };
    const struct {
        const char* name;
        std::vector<std::uint8_t> body;
        const char* error;
    } cases[] = {
        {"empty", {}, "empty relay message"},
        {"unknown tag", {200}, "unknown relay message 200"},
        {"register without its key", cut(Register{}, 32), "Register message is too short"},
        {"register one byte short", cut(Register{}, 1), "Register message is too short"},
        {"register without a version", cut(Register{}, 33), "Register message is too short"},
        {"proof one byte short", cut(Proof{}, 1), "Proof message is too short"},
        {"proof one byte long", longer(Proof{}), "Proof message has bytes after its fields"},
        {"accept one byte long", longer(Accept{}), "Accept message has bytes after its fields"},
        {"spliced with a byte", longer(Spliced{}), "Spliced message has bytes after its fields"},
        {"empty data", body_of(Data{}), "Data message is empty"},
        {"refusal with a line break", body_of(Refused{"full\nnow"}),
         "Refused message has a text that is not a short printable line"},
        {"refusal too long", body_of(Refused{std::string(kMaxRefusalTextBytes + 1, 'x')}),
         "Refused message has a text that is not a short printable line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode(c.body);
        ASSERT_TRUE(std::holds_alternative<RecordError>(decoded));
        EXPECT_EQ(std::get<RecordError>(decoded).text, c.error);
    }
}

TEST(RelayMessagesTest, TheSignedRegistrationNamesTheChallengeAndTheKey) {
    EndpointKey a{};
    EndpointKey b{};
    b[0] = 1;
    const Nonce n1{1};
    const Nonce n2{2};
    EXPECT_NE(registration_message(n1, a), registration_message(n2, a));
    EXPECT_NE(registration_message(n1, a), registration_message(n1, b));
    EXPECT_EQ(registration_message(n1, a), registration_message(n1, a));
}

}  // namespace
}  // namespace orvo_callstream::link::relay
