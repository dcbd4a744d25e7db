#pragma once
// The command line of remote-device, read into plain values before anything starts.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/callstream/stream_records.hpp"

namespace remote::device_agent {

inline constexpr const char* kUsage =
    "usage: remote-device id [--demo N]\n"
    "       remote-device serve [--display D] [--allow ID]... [--ask] [--fps N] [--bitrate K]"
    " [--demo N]\n"
    "       remote-device --help\n"
    "\n"
    "  id             print this device's endpoint id\n"
    "  serve          share the X display with controllers that have consent\n"
    "  --display D    the X display to share (default: $DISPLAY)\n"
    "  --allow ID     let the controller with this endpoint id in (repeatable)\n"
    "  --ask          ask at this terminal about any other controller\n"
    "  --fps N        pictures per second, 1 to 60 (default 30)\n"
    "  --bitrate K    H.264 bit rate in kbit/s, 100 to 100000 (default 4000)\n"
    "  --demo N       act as sample demo device N (1 to 4) with its fixed key\n"
    "\n"
    "Relays come from ORVO_RELAY (one or more host:port, separated by commas or spaces).\n";

struct HelpCommand {
    bool operator==(const HelpCommand&) const = default;
};

struct IdCommand {
    std::optional<int> demo;
    bool operator==(const IdCommand&) const = default;
};

struct ServeCommand {
    std::string display;  // empty: $DISPLAY
    std::vector<orvo_callstream::EndpointKey> allowed;
    bool ask = false;
    int frames_per_second = 30;
    int kilobits_per_second = 4000;
    std::optional<int> demo;
    bool operator==(const ServeCommand&) const = default;
};

using Command = std::variant<HelpCommand, IdCommand, ServeCommand>;

// The command, or a one-line text saying what is wrong with the arguments (program name left
// out).
std::variant<Command, std::string> parse_command_line(std::span<const std::string_view> args);

}  // namespace remote::device_agent
