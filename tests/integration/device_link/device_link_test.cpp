// A device reached by its endpoint id, end to end on 127.0.0.1: an Xvfb display painted with
// xsetroot, the relay program, the device agent sharing the display, and the application's
// session manager with the relay transport as the controller. Each case starts its own
// processes and stops them by PID.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/remote_app.hpp"
#include "runtime/callstream/link/records.hpp"
#include "runtime/callstream/link/relay_protocol.hpp"
#include "runtime/callstream/link/relay_transport.hpp"
#include "runtime/callstream/stream_host.hpp"
#include "support/eventually.hpp"
#include "support/loopback.hpp"
#include "support/process.hpp"
#include "support/qt_app.hpp"
#include "support/read_file.hpp"
#include "support/temp_dir.hpp"
#include "support/workers_gone.hpp"
#include "support/xvfb.hpp"

namespace remote {
namespace {

using namespace std::chrono_literals;
namespace link = orvo_callstream::link;
using orvo_callstream::EndpointKey;
using test_support::eventually;
using test_support::read_file;
using test_support::spawn_process;
using test_support::stop_process;
using test_support::wait_until_ready;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// The root colour, and how far H.264 at 4:2:0 may bring it.
constexpr std::uint8_t kRoot[3] = {0x2a, 0x9d, 0x8f};
constexpr int kTolerance = 8;

// A relay that sends every controller to another device than the one it asked for: it passes
// the connection on to the real relay with the endpoint id in Connect replaced.
class MisroutingRelay {
  public:
    MisroutingRelay(std::uint16_t relay_port, const EndpointKey& instead)
        : relay_port_(relay_port), instead_(instead) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 4) != 0) {
            ADD_FAILURE() << "the misrouting relay cannot listen";
        }
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~MisroutingRelay() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    std::uint16_t port() const { return port_; }
    int misrouted() const { return misrouted_; }

  private:
    static int connect_to(std::uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    void serve() {
        while (!stop_) {
            pollfd wait{listener_, POLLIN, 0};
            if (::poll(&wait, 1, 50) != 1) {
                continue;
            }
            const int controller = ::accept(listener_, nullptr, nullptr);
            if (controller >= 0) {
                pass_on(controller);
                ::close(controller);
            }
        }
    }

    // Rewrites the Connect frame, then copies bytes both ways until either side closes.
    void pass_on(int controller) {
        link::FrameReader reader(link::relay::kMaxRelayFrameBytes);
        std::optional<link::Frame> first;
        char buffer[65536];
        while (!first && !stop_) {
            pollfd wait{controller, POLLIN, 0};
            if (::poll(&wait, 1, 50) != 1) {
                continue;
            }
            const ssize_t n = ::read(controller, buffer, sizeof buffer);
            if (n <= 0) {
                return;
            }
            reader.append({reinterpret_cast<std::uint8_t*>(buffer), std::size_t(n)});
            auto next = reader.next();
            if (auto* frame = std::get_if<link::Frame>(&next)) {
                first = *frame;
            } else if (std::holds_alternative<link::RecordError>(next)) {
                return;
            }
        }
        if (!first) {
            return;
        }
        auto message = link::relay::decode(first->body);
        auto* decoded = std::get_if<link::relay::Message>(&message);
        auto* connect = decoded ? std::get_if<link::relay::Connect>(decoded) : nullptr;
        if (connect == nullptr) {
            ADD_FAILURE() << "the controller's first message was not Connect";
            return;
        }
        connect->device = instead_;
        ++misrouted_;
        const int relay = connect_to(relay_port_);
        if (relay < 0) {
            return;
        }
        // The controller says nothing more before the relay answers Connect.
        EXPECT_EQ(reader.pending_bytes(), 0U);
        const auto rewritten = link::relay::encode(*decoded);
        if (::write(relay, rewritten.data(), rewritten.size()) !=
            static_cast<ssize_t>(rewritten.size())) {
            ::close(relay);
            return;
        }
        copy_both_ways(controller, relay);
        ::close(relay);
    }

    void copy_both_ways(int a, int b) {
        char buffer[65536];
        while (!stop_) {
            pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(fds, 2, 50) <= 0) {
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                    continue;
                }
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0 || ::write(fds[1 - i].fd, buffer, std::size_t(n)) != n) {
                    return;
                }
            }
        }
    }

    std::uint16_t relay_port_;
    EndpointKey instead_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_ = false;
    std::atomic<int> misrouted_ = 0;
    std::thread thread_;
};

class DeviceLinkTest : public ::testing::Test {
  public:  // the cases' steps reach the fixture through a reference
    void SetUp() override {
        test_support::ensure_qt_app();
        ASSERT_TRUE(display_.ready()) << display_.log();
        const auto [status, out] = display_.run("xsetroot -solid '#2a9d8f'");
        ASSERT_EQ(status, 0) << "xsetroot: " << out;
        start_relay();
    }

    void TearDown() override {
        host_.reset();
        app_.reset();
        stop_devices();
        stop_process(relay_);
    }

    // Asks every device agent still running to stop, as its user would with Ctrl-C or kill; each
    // must end its streams and exit with status 0 (under the sanitizers, also free of leaks).
    void stop_devices() {
        for (const auto& [pid, log] : devices_) {
            if (::waitpid(pid, nullptr, WNOHANG) != 0) {
                continue;  // killed by the case itself
            }
            ::kill(pid, SIGTERM);
            int status = -1;
            const bool exited =
                eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 20s, 20ms);
            if (!exited) {
                stop_process(pid);
            }
            EXPECT_TRUE(exited && WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "remote-device did not stop cleanly:\n"
                << read_file(log);
        }
        devices_.clear();
    }

    void start_relay() {
        relay_port_ = test_support::free_port();
        relay_ = spawn_process(
            {REMOTE_RELAY_PROGRAM, "--listen", "127.0.0.1:" + std::to_string(relay_port_)},
            (dir_.path() / "relay.log").string());
        ASSERT_GT(relay_, 0) << "cannot start remote-relay";
        ASSERT_TRUE(wait_until_ready(
            relay_, [&] { return test_support::port_listens(relay_port_); }, 20s))
            << "remote-relay did not listen:\n"
            << read_file(dir_.path() / "relay.log");
    }

    // Starts a device agent with its own state folder (so its own key) and waits until the
    // relay holds its registration. Its endpoint id.
    std::string start_device(const std::string& name, bool allow_controller, int terminal = -1) {
        const auto state = dir_.path() / name;
        std::filesystem::create_directories(state);
        const std::string env_state = "XDG_STATE_HOME=" + state.string();
        const auto [status, id] = display_.run(env_state + " " + REMOTE_DEVICE_PROGRAM + " id");
        EXPECT_EQ(status, 0) << id;
        std::vector<std::string> args = {"env",
                                         env_state,
                                         "ORVO_RELAY=127.0.0.1:" + std::to_string(relay_port_),
                                         REMOTE_DEVICE_PROGRAM,
                                         "serve",
                                         "--display",
                                         display_.name()};
        if (allow_controller) {
            args.push_back("--allow");
            args.push_back(link::endpoint_text(controller_.public_key));
        }
        if (terminal >= 0) {
            args.push_back("--ask");
        }
        const auto log = dir_.path() / (name + ".log");
        pid_t pid = spawn_process(args, log.string(), terminal);
        EXPECT_GT(pid, 0) << "cannot start remote-device";
        const bool registered = wait_until_ready(
            pid, [&] { return read_file(log).find("registered as") != std::string::npos; }, 20s);
        EXPECT_TRUE(registered) << "remote-device did not register:\n" << read_file(log);
        devices_.emplace_back(pid, log);
        return id.substr(0, 64);
    }

    // The application with the relay transport at `relay_port`, connecting to `device`.
    void connect(const std::string& device, std::uint16_t relay_port) {
        app_ = std::make_unique<RemoteApp>(std::vector<ConnectionProfile>{},
                                           std::vector<DeviceEntry>{});
        ConnectionProfile profile;
        profile.id = Uuid::random_v4();
        profile.name = "Device under test";
        profile.kind = ConnectionKind::Orvo;
        profile.host = device;
        profile.auth = AuthMethod::DeviceIdentity;
        app_->model.profiles.push_back(profile);
        host_ = std::make_unique<orvo_callstream::DeviceStreamHost>(
            *app_->device_streams(),
            link::make_relay_transport({controller_, {{"127.0.0.1", relay_port}}}));
        app_->start_session(profile.id);
    }

    // Runs the application's loop (pump the host, take pictures) until `done` or the time is up.
    template <class Done>
    ::testing::AssertionResult run_until(Done done, std::chrono::milliseconds limit = 30s) {
        return eventually(
            [&] {
                host_->pump();
                app_->poll_live_session();
                if (app_->slot.remote_frame) {
                    pictures_seen_ = true;
                }
                return done();
            },
            limit, 5ms);
    }

    std::string status_text() const {
        const auto status = app_->session_status();
        return status ? status->text() : "";
    }
    bool connected() const {
        const auto status = app_->session_status();
        return status && status->is<SessionStatus::Connected>();
    }
    bool failed_with(const std::string& text) const {
        const auto status = app_->session_status();
        return status && *status == SessionStatus::failed(text);
    }

    test_support::XvfbDisplay display_{kWidth, kHeight};
    test_support::TempDir dir_{"remote-device-link"};
    link::Identity controller_ = link::Identity::generate();
    std::uint16_t relay_port_ = 0;
    pid_t relay_ = -1;
    std::vector<std::pair<pid_t, std::filesystem::path>> devices_;
    std::unique_ptr<RemoteApp> app_;
    std::unique_ptr<orvo_callstream::DeviceStreamHost> host_;
    bool pictures_seen_ = false;
};

TEST_F(DeviceLinkTest, TheDevicesScreenArrivesAndTheUsersInputDrivesIt) {
    const std::string device = start_device("device", true);
    connect(device, relay_port_);
    ASSERT_TRUE(run_until([&] { return connected() && app_->slot.remote_frame.has_value(); }))
        << "status: " << status_text();

    const auto& frame = *app_->slot.remote_frame;
    ASSERT_EQ(frame.width(), kWidth);
    ASSERT_EQ(frame.height(), kHeight);
    const std::uint8_t* centre = frame.data() + ((kHeight / 2) * kWidth + kWidth / 2) * 4;
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(centre[c], kRoot[c], kTolerance) << "channel " << c;
    }

    // The surface is drawn 1:1 at the origin, so a pointer at (250, 130) is device pixel
    // (250, 130).
    app_->slot.surface_rect = orvo_ui::Rect{0, 0, double(kWidth), double(kHeight)};
    app_->input_event(orvo_ui::InputEvent{orvo_ui::PointerMoved{{250.0, 130.0}}});
    EXPECT_TRUE(run_until([&] {
        return display_.run("xdotool getmouselocation --shell").second.find("X=250\nY=130\n") !=
               std::string::npos;
    })) << display_.run("xdotool getmouselocation --shell").second;

    // xev on the root window sees the A key as X key code 38.
    const auto xev_log = dir_.path() / "xev.log";
    pid_t xev =
        spawn_process({"env", "DISPLAY=" + display_.name(), "xev", "-root", "-event", "keyboard"},
                      xev_log.string());
    ASSERT_GT(xev, 0) << "cannot start xev (is x11-utils installed?)";
    std::this_thread::sleep_for(500ms);  // xev selects its events once it runs
    orvo_ui::KeyEvent a;
    a.code = "KeyA";
    a.character = "a";
    app_->input_event(orvo_ui::InputEvent{a});
    a.pressed = false;
    app_->input_event(orvo_ui::InputEvent{a});
    EXPECT_TRUE(run_until([&] {
        return read_file(xev_log).find("keycode 38 (keysym 0x61, a)") != std::string::npos;
    })) << read_file(xev_log);
    stop_process(xev);
}

// The person at the device's terminal is asked about the controller by its id, lets it in, and
// later withdraws consent.
TEST_F(DeviceLinkTest, ConsentIsAskedAtTheDevicesTerminalAndWithdrawn) {
    // A device that dies must fail the test, not kill it with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    int terminal[2];
    // Close-on-exec: the device gets the reading end as its standard input and nothing else.
    ASSERT_EQ(::pipe2(terminal, O_CLOEXEC), 0);
    const std::string device = start_device("asking", false, terminal[0]);
    ::close(terminal[0]);
    const auto log = dir_.path() / "asking.log";
    const std::string question =
        "Controller " + link::endpoint_text(controller_.public_key) + " asks";
    connect(device, relay_port_);
    EXPECT_TRUE(run_until([&] { return read_file(log).find(question) != std::string::npos; }))
        << read_file(log);
    // Nothing is shared while the question is open.
    EXPECT_EQ(app_->session_status(), SessionStatus::connecting());
    EXPECT_FALSE(pictures_seen_);

    const auto type = [&](const std::string& line) {
        ASSERT_EQ(::write(terminal[1], line.data(), line.size()), ssize_t(line.size()));
    };
    type("y\n");
    EXPECT_TRUE(run_until([&] { return connected() && app_->slot.remote_frame.has_value(); }))
        << status_text();
    type("revoke\n");
    EXPECT_TRUE(run_until([&] { return failed_with("Target revoked workspace control"); }))
        << status_text();
    ::close(terminal[1]);
}

TEST_F(DeviceLinkTest, StreamsEndWithTheReasonOfWhatWentAway) {
    struct Case {
        const char* name;
        const char* folder;
        bool allow_controller;
        std::function<void(DeviceLinkTest&)> then;  // once connected; null: never connects
        const char* text;
    };
    const Case cases[] = {
        {"the relay is killed", "relay-killed", true,
         [](DeviceLinkTest& t) { ::kill(t.relay_, SIGKILL); }, "Encrypted relay disconnected"},
        {"the device is killed", "device-killed", true,
         [](DeviceLinkTest& t) { ::kill(t.devices_.back().first, SIGKILL); },
         "Target disconnected"},
        {"the device has no consent for the controller", "no-consent", false, nullptr,
         "Target revoked workspace control"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh relay for each case (the first case kills its relay).
        stop_process(relay_);
        start_relay();
        const std::string device = start_device(c.folder, c.allow_controller);
        connect(device, relay_port_);
        if (c.then) {
            ASSERT_TRUE(run_until([&] { return connected(); })) << status_text();
            c.then(*this);
        }
        EXPECT_TRUE(run_until([&] { return failed_with(c.text); })) << status_text();
        host_.reset();
        app_.reset();
        stop_devices();
    }
}

TEST_F(DeviceLinkTest, ARelayThatSplicesAnotherDeviceGivesNoPicture) {
    const std::string asked_for = start_device("asked-for", true);
    const std::string other = start_device("other", true);
    MisroutingRelay misrouting(relay_port_, *link::parse_endpoint_text(other));
    connect(asked_for, misrouting.port());
    EXPECT_TRUE(run_until([&] { return failed_with(link::kKeyMismatchText); })) << status_text();
    EXPECT_GE(misrouting.misrouted(), 1);
    // Let anything that might still come arrive, then check that nothing did.
    run_until([] { return false; }, 1s);
    EXPECT_FALSE(pictures_seen_);
    EXPECT_TRUE(failed_with(link::kKeyMismatchText)) << status_text();
}

}  // namespace
}  // namespace remote
