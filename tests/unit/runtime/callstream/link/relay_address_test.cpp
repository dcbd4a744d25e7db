// Relay lists as ORVO_RELAY gives them.

#include <gtest/gtest.h>

#include "runtime/callstream/link/relay_address.hpp"

namespace orvo_callstream::link {
namespace {

TEST(RelayAddressTest, ListsOfHostAndPort) {
    using List = std::vector<RelayAddress>;
    const struct {
        const char* name;
        const char* text;
        List relays;
        const char* error;
    } cases[] = {
        {"one", "127.0.0.1:7470", List{{"127.0.0.1", 7470}}, nullptr},
        {"commas and spaces", " a.example:1, b.example:65535\tc:2 ",
         List{{"a.example", 1}, {"b.example", 65535}, {"c", 2}}, nullptr},
        {"IPv6 in brackets", "[::1]:7470", List{{"::1", 7470}}, nullptr},
        {"empty", " , ", {}, "no relay is named (host:port, separated by commas)"},
        {"no port", "relay.example", {}, "relay \"relay.example\" has no port (host:port)"},
        {"port 0", "relay:0", {}, "relay \"relay:0\" has no port in 1-65535"},
        {"port too large", "relay:65536", {}, "relay \"relay:65536\" has no port in 1-65535"},
        {"port with a sign", "relay:+1", {}, "relay \"relay:+1\" has no port in 1-65535"},
        {"no host", ":7470", {}, "relay \":7470\" has no host"},
        {"IPv6 without brackets",
         "::1:7470",
         {},
         "relay \"::1:7470\" needs brackets around its IPv6 address ([address]:port)"},
        {"unclosed bracket", "[::1:7470", {}, "relay \"[::1:7470\" is not [address]:port"},
        {"second entry bad", "a:1,b", {}, "relay \"b\" has no port (host:port)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse_relay_list(c.text);
        if (c.error) {
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
            EXPECT_EQ(std::get<std::string>(parsed), c.error);
        } else {
            ASSERT_TRUE(std::holds_alternative<List>(parsed)) << std::get<std::string>(parsed);
            EXPECT_EQ(std::get<List>(parsed), c.relays);
        }
    }
    EXPECT_EQ((RelayAddress{"::1", 7470}).text(), "[::1]:7470");
    EXPECT_EQ((RelayAddress{"relay", 1}).text(), "relay:1");
}

}  // namespace
}  // namespace orvo_callstream::link
