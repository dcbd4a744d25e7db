#include "command_line.hpp"

#include <gtest/gtest.h>

#include "scenes/sample_data.hpp"

namespace remote::device_agent {
namespace {

std::variant<Command, std::string> parse(std::vector<std::string_view> args) {
    return parse_command_line(args);
}

TEST(CommandLine, ServeOptionsAreRead) {
    const std::string first = demo_device_endpoint(1);
    const std::string second = demo_device_endpoint(2);
    const auto parsed = parse({"serve", "--display", ":7", "--allow", first, "--allow", second,
                               "--ask", "--fps", "15", "--bitrate", "2500", "--demo", "3"});
    ASSERT_TRUE(std::holds_alternative<Command>(parsed)) << std::get<std::string>(parsed);
    ServeCommand expected;
    expected.display = ":7";
    expected.allowed = {EndpointId::parse(first)->key, EndpointId::parse(second)->key};
    expected.ask = true;
    expected.frames_per_second = 15;
    expected.kilobits_per_second = 2500;
    expected.demo = 3;
    EXPECT_EQ(std::get<Command>(parsed), Command{expected});
    EXPECT_EQ(std::get<Command>(parse({"serve"})), Command{ServeCommand{}});
    EXPECT_EQ(std::get<Command>(parse({"id", "--demo", "4"})), Command{IdCommand{4}});
    EXPECT_EQ(std::get<Command>(parse({"serve", "--help"})), Command{HelpCommand{}});
}

TEST(CommandLine, BadArgumentsSayWhatIsWrong) {
    struct Case {
        const char* name;
        std::vector<std::string_view> args;
        const char* message;
    };
    const Case cases[] = {
        {"nothing", {}, "no command given (id or serve)"},
        {"unknown command", {"share"}, "unknown command share"},
        {"unknown option", {"serve", "--colour"}, "unknown option --colour"},
        {"serve option on id", {"id", "--ask"}, "unknown option --ask"},
        {"allow without id",
         {"serve", "--allow"},
         "--allow needs a controller's endpoint id (64 hexadecimal digits)"},
        {"allow with short id",
         {"serve", "--allow", "abcd"},
         "--allow needs a controller's endpoint id (64 hexadecimal digits)"},
        {"allow with the identity point",
         {"serve", "--allow",
          std::string_view("0100000000000000000000000000000000000000000000000000000000000000")},
         "--allow needs a controller's endpoint id (64 hexadecimal digits)"},
        {"fps zero",
         {"serve", "--fps", "0"},
         "--fps needs a number of pictures per second from 1 to 60"},
        {"fps with a suffix",
         {"serve", "--fps", "30fps"},
         "--fps needs a number of pictures per second from 1 to 60"},
        {"bitrate too high",
         {"serve", "--bitrate", "100001"},
         "--bitrate needs a bit rate in kbit/s from 100 to 100000"},
        {"demo 5", {"serve", "--demo", "5"}, "--demo needs a demo device number from 1 to 4"},
        {"empty display", {"serve", "--display", ""}, "--display needs a display name such as :0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse(c.args);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        EXPECT_EQ(std::get<std::string>(parsed), c.message);
    }
}

}  // namespace
}  // namespace remote::device_agent
