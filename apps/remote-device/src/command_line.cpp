#include "command_line.hpp"

#include <charconv>

#include "runtime/callstream/link/identity.hpp"

namespace remote::device_agent {
namespace {

std::optional<int> number_in(std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Walks the options after the command word; each option that takes a value gets it here.
class Options {
  public:
    explicit Options(std::span<const std::string_view> args) : args_(args) {}

    bool done() const { return next_ >= args_.size(); }
    std::string_view take() { return args_[next_++]; }
    std::optional<std::string_view> value() {
        return done() ? std::nullopt : std::optional<std::string_view>(take());
    }

  private:
    std::span<const std::string_view> args_;
    std::size_t next_ = 0;
};

std::string needs(std::string_view option, std::string_view what) {
    return std::string(option) + " needs " + std::string(what);
}

// Reads one option into the command; a text when it is wrong.
std::optional<std::string> read_option(Options& options, std::string_view option,
                                       ServeCommand& serve, bool serving) {
    if (option == "--demo") {
        const auto text = options.value();
        const auto n = text ? number_in(*text, 1, 4) : std::nullopt;
        if (!n) {
            return needs(option, "a demo device number from 1 to 4");
        }
        serve.demo = n;
        return std::nullopt;
    }
    if (!serving) {
        return "unknown option " + std::string(option);
    }
    if (option == "--ask") {
        serve.ask = true;
    } else if (option == "--display") {
        const auto text = options.value();
        if (!text || text->empty()) {
            return needs(option, "a display name such as :0");
        }
        serve.display = std::string(*text);
    } else if (option == "--allow") {
        const auto text = options.value();
        const auto key = text ? orvo_callstream::link::parse_endpoint_text(*text) : std::nullopt;
        if (!key) {
            return needs(option, "a controller's endpoint id (64 hexadecimal digits)");
        }
        serve.allowed.push_back(*key);
    } else if (option == "--fps") {
        const auto text = options.value();
        const auto n = text ? number_in(*text, 1, 60) : std::nullopt;
        if (!n) {
            return needs(option, "a number of pictures per second from 1 to 60");
        }
        serve.frames_per_second = *n;
    } else if (option == "--bitrate") {
        const auto text = options.value();
        const auto n = text ? number_in(*text, 100, 100000) : std::nullopt;
        if (!n) {
            return needs(option, "a bit rate in kbit/s from 100 to 100000");
        }
        serve.kilobits_per_second = *n;
    } else {
        return "unknown option " + std::string(option);
    }
    return std::nullopt;
}

}  // namespace

std::variant<Command, std::string> parse_command_line(std::span<const std::string_view> args) {
    if (args.empty()) {
        return std::string("no command given (id or serve)");
    }
    const std::string_view word = args.front();
    if (word == "--help" || word == "-h" || word == "help") {
        return Command{HelpCommand{}};
    }
    if (word != "id" && word != "serve") {
        return "unknown command " + std::string(word);
    }
    const bool serving = word == "serve";
    ServeCommand serve;
    Options options(args.subspan(1));
    while (!options.done()) {
        const std::string_view option = options.take();
        if (option == "--help" || option == "-h") {
            return Command{HelpCommand{}};
        }
        if (auto problem = read_option(options, option, serve, serving)) {
            return *problem;
        }
    }
    if (!serving) {
        return Command{IdCommand{serve.demo}};
    }
    return Command{std::move(serve)};
}

}  // namespace remote::device_agent
