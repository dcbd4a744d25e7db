// remote-device: shares this machine's X display with Remote controllers over the Orvo link.
//   remote-device id [--demo N]
//   remote-device serve [--display D] [--allow ID]... [--ask] [--fps N] [--bitrate K] [--demo N]

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "command_line.hpp"
#include "consent.hpp"
#include "display_share.hpp"
#include "input_injection.hpp"
#include "runtime/callstream/link/device_link.hpp"
#include "runtime/callstream/link/identity.hpp"
#include "runtime/callstream/link/relay_address.hpp"
#include "runtime/ui/files.hpp"
#include "scenes/sample_data.hpp"
#include "screen_capture.hpp"
#include "terminal.hpp"

namespace {

using namespace remote::device_agent;
namespace link = orvo_callstream::link;

// Where the device keeps its key, below the state folder.
constexpr const char* kDeviceStateFolder = "orvo/remote-device";
// How long a controller waits for the person at the terminal before it is refused.
constexpr std::chrono::minutes kAnswerLimit{2};

std::atomic<bool> g_stop = false;

void request_stop(int) {
    g_stop = true;
}

void install_stop_signals() {
    struct sigaction action {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int fail(const std::string& text) {
    std::fprintf(stderr, "remote-device: %s\n", text.c_str());
    return 1;
}

void say(const std::string& line) {
    std::fprintf(stderr, "remote-device: %s\n", line.c_str());
}

// The demo device's fixed key, or this device's own key from its state folder.
std::variant<link::Identity, std::string> device_identity(std::optional<int> demo) {
    if (demo) {
        return link::Identity::from_seed(remote::demo_device_seed(*demo));
    }
    const auto state = orvo_ui::files::state_dir();
    if (!state) {
        return std::string("no state folder for the device's key (set XDG_STATE_HOME or HOME)");
    }
    auto loaded = link::load_or_create_identity(*state, kDeviceStateFolder);
    if (auto* error = std::get_if<link::IdentityError>(&loaded)) {
        return error->text;
    }
    return std::get<link::Identity>(loaded);
}

int print_id(const IdCommand& command) {
    auto identity = device_identity(command.demo);
    if (auto* problem = std::get_if<std::string>(&identity)) {
        return fail(*problem);
    }
    std::printf("%s\n", link::endpoint_text(std::get<link::Identity>(identity).public_key).c_str());
    return 0;
}

int serve(const ServeCommand& command) {
    auto identity = device_identity(command.demo);
    if (auto* problem = std::get_if<std::string>(&identity)) {
        return fail(*problem);
    }
    auto relays = link::relays_from_environment();
    if (!relays) {
        return fail(std::string(link::kRelayVariable) +
                    " is not set: name the relays to register with (host:port, ...)");
    }
    if (auto* problem = std::get_if<std::string>(&*relays)) {
        return fail(std::string(link::kRelayVariable) + ": " + *problem);
    }
    auto capture = ScreenCapture::open(command.display);
    if (auto* problem = std::get_if<std::string>(&capture)) {
        return fail(*problem);
    }
    auto input = InputInjection::open(command.display);
    if (auto* problem = std::get_if<std::string>(&input)) {
        return fail(*problem);
    }
    auto& screen = std::get<ScreenCapture>(capture);
    auto& injection = std::get<InputInjection>(input);
    if (!screen.shared_memory()) {
        say("MIT-SHM is not available on this display; capturing with GetImage, which is slower");
    }
    if (!injection.evdev_keymap()) {
        say("the display's keyboard map does not follow evdev; keys may arrive as other keys");
    }

    install_stop_signals();
    ConsentDesk desk({command.allowed, command.ask});
    link::DeviceLinkOptions options;
    options.identity = std::get<link::Identity>(identity);
    options.relays = std::get<std::vector<link::RelayAddress>>(*relays);
    options.consent = consent_check(desk, kAnswerLimit);
    options.log = say;
    auto started = link::DeviceLink::start(std::move(options));
    if (auto* problem = std::get_if<std::string>(&started)) {
        return fail(*problem);
    }
    auto& device_link = *std::get<std::unique_ptr<link::DeviceLink>>(started);
    const Size size = screen.screen_size();
    say("sharing " + std::to_string(size.width) + "x" + std::to_string(size.height) +
        " as endpoint " + link::endpoint_text(std::get<link::Identity>(identity).public_key));
    std::thread terminal([&desk] { run_terminal(desk, STDIN_FILENO, stdout, g_stop); });
    const auto problem =
        share_display(device_link, screen, injection, desk,
                      {command.frames_per_second, command.kilobits_per_second}, g_stop, say);
    g_stop = true;
    terminal.join();
    // Controllers still waiting for an answer are refused, so that the link can stop.
    desk.terminal_closed();
    return problem ? fail(*problem) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    const auto parsed = parse_command_line(args);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "remote-device: %s\n%s", problem->c_str(), kUsage);
        return 2;
    }
    const Command& command = std::get<Command>(parsed);
    if (std::holds_alternative<HelpCommand>(command)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (const auto* id = std::get_if<IdCommand>(&command)) {
        return print_id(*id);
    }
    return serve(std::get<ServeCommand>(command));
}
