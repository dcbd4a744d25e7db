// Screen to picture over the device link, on loopback.
//   screen_to_picture/W/H  an Xvfb screen of W x H that changes every frame (a bar sweeping
//       across a striped desktop) is captured, encoded and sent at 30 frames per second by the
//       device agent's own capture, encoder and link, through a real remote-relay, to the
//       application's session (relay transport, device-stream host, decoder thread), whose
//       picture is taken as painting takes it. Each frame carries its number in a row of black
//       and white cells, so every picture the application takes is matched with the moment its
//       frame was captured. Reported: median and 95th percentile of capture -> picture in
//       milliseconds (the time column is the median), pictures taken, and the payload bytes
//       per second the device sent (TLS and framing add a few per cent on the wire).
// The machine is shared: its load average is printed as the label.

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/remote_app.hpp"
#include "runtime/callstream/decoder.hpp"
#include "runtime/callstream/link/device_link.hpp"
#include "runtime/callstream/link/relay_transport.hpp"
#include "runtime/callstream/stream_host.hpp"
#include "screen_capture.hpp"
#include "screen_encoder.hpp"
#include "support/eventually.hpp"
#include "support/loopback.hpp"
#include "support/process.hpp"
#include "support/qt_app.hpp"
#include "support/xvfb.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace link = orvo_callstream::link;
using remote::device_agent::ScreenCapture;
using remote::device_agent::ScreenEncoder;

constexpr int kFramesPerSecond = 30;
constexpr auto kRun = 10s;
constexpr int kCounterBits = 10;
constexpr int kCell = 32;

// Draws on the root window: stripes once, then per frame a sweeping bar and the frame's number.
class Painter {
  public:
    explicit Painter(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        gc_ = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc_, screen_->root, 0, nullptr);
        for (int x = 0; x < screen_->width_in_pixels; x += 40) {
            fill(x, 0, 40, screen_->height_in_pixels, x % 80 == 0 ? 0x3c6e71 : 0xd9d9d9);
        }
    }
    ~Painter() { xcb_disconnect(connection_); }

    void frame(int number) {
        const int width = screen_->width_in_pixels;
        const int bar = (number * 24) % width;
        fill((bar + width - 24) % width, 100, 24, screen_->height_in_pixels - 100, 0xd9d9d9);
        fill(bar, 100, 24, screen_->height_in_pixels - 100, 0xe07a1f);
        for (int bit = 0; bit < kCounterBits; ++bit) {
            fill(bit * kCell, 0, kCell, kCell, (number >> bit) & 1 ? 0xffffff : 0x000000);
        }
        // A round trip: the server has drawn it before the capture asks for the screen.
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

  private:
    void fill(int x, int y, int w, int h, std::uint32_t colour) {
        xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t r{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
        xcb_poly_fill_rectangle(connection_, screen_->root, gc_, 1, &r);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_gcontext_t gc_ = 0;
};

// The frame number a picture carries, read from the centres of its cells.
int frame_number(const orvo_ui::Image& picture) {
    int number = 0;
    for (int bit = 0; bit < kCounterBits; ++bit) {
        const std::uint8_t* p =
            picture.data() +
            (std::size_t(kCell / 2) * picture.width() + bit * kCell + kCell / 2) * 4;
        number |= (p[1] > 128 ? 1 : 0) << bit;
    }
    return number;
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// The device side: accepts the controller and sends one picture per frame interval.
struct Device {
    std::mutex mutex;
    std::array<Clock::time_point, 1 << kCounterBits> captured{};
    // Payload bytes sent from the first picture to the last.
    std::uint64_t payload_bytes = 0;
    Clock::time_point first_sent{};
    Clock::time_point last_sent{};
    std::atomic<bool> stop = false;
    std::string problem;

    void run(link::DeviceLink& device_link, const std::string& display) {
        auto opened = ScreenCapture::open(display);
        if (auto* text = std::get_if<std::string>(&opened)) {
            problem = *text;
            return;
        }
        auto& capture = std::get<ScreenCapture>(opened);
        const auto size = remote::device_agent::encoded_size(capture.screen_size());
        auto made = ScreenEncoder::open({size, kFramesPerSecond, 8000});
        if (auto* text = std::get_if<std::string>(&made)) {
            problem = *text;
            return;
        }
        auto& encoder = std::get<ScreenEncoder>(made);
        Painter painter(display);
        std::unique_ptr<link::DeviceChannel> channel;
        while (!channel && !stop) {
            channel = device_link.accept(100ms);
        }
        if (!channel) {
            return;
        }
        channel->send({orvo_callstream::DeviceStreamEvent::SurfaceReady{size.width, size.height}});
        auto next = Clock::now();
        for (int number = 0; !stop; ++number) {
            std::this_thread::sleep_until(next);
            next += std::chrono::duration_cast<Clock::duration>(1s) / kFramesPerSecond;
            painter.frame(number % (1 << kCounterBits));
            const auto at = Clock::now();
            auto frame = capture.grab();
            if (!std::holds_alternative<remote::device_agent::CapturedFrame>(frame)) {
                problem = "the capture failed";
                return;
            }
            auto payload =
                encoder.encode(std::get<remote::device_agent::CapturedFrame>(frame), number == 0);
            auto& bytes = std::get<std::vector<std::uint8_t>>(payload);
            {
                std::lock_guard lock(mutex);
                captured[number % (1 << kCounterBits)] = at;
                payload_bytes += bytes.size();
                first_sent = number == 0 ? at : first_sent;
                last_sent = at;
            }
            channel->send({orvo_callstream::DeviceStreamEvent::Payload{std::move(bytes)}});
        }
    }
};

void screen_to_picture(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    test_support::ensure_qt_app();
    test_support::XvfbDisplay display(width, height);
    test_support::TempDir dir("remote-bench-link");
    const std::uint16_t port = test_support::free_port();
    pid_t relay = test_support::spawn_process(
        {REMOTE_RELAY_PROGRAM, "--listen", "127.0.0.1:" + std::to_string(port)},
        (dir.path() / "relay.log").string());
    if (!display.ready() || relay <= 0 ||
        !test_support::wait_until_ready(
            relay, [&] { return test_support::port_listens(port); }, 20s)) {
        test_support::stop_process(relay);
        state.SkipWithError("cannot start Xvfb or remote-relay");
        return;
    }
    const auto controller = link::Identity::generate();
    const auto device_key = link::Identity::generate();
    link::DeviceLinkOptions options;
    options.identity = device_key;
    options.relays = {{"127.0.0.1", port}};
    options.consent = [&](const orvo_callstream::EndpointKey& key) {
        return key == controller.public_key ? link::Consent::Allow : link::Consent::Refuse;
    };
    auto started = link::DeviceLink::start(std::move(options));
    auto& device_link = *std::get<std::unique_ptr<link::DeviceLink>>(started);
    if (!test_support::eventually([&] { return device_link.registered_relays() > 0; }, 10s)) {
        test_support::stop_process(relay);
        state.SkipWithError("the device did not register with remote-relay");
        return;
    }
    Device device;
    std::thread device_thread([&] { device.run(device_link, display.name()); });

    remote::RemoteApp app({}, {});
    remote::ConnectionProfile profile;
    profile.id = remote::Uuid::random_v4();
    profile.kind = remote::ConnectionKind::Orvo;
    profile.host = link::endpoint_text(device_key.public_key);
    profile.auth = remote::AuthMethod::DeviceIdentity;
    app.model.profiles.push_back(profile);
    orvo_callstream::DeviceStreamHost host(
        *app.device_streams(), link::make_relay_transport({controller, {{"127.0.0.1", port}}}));
    app.start_session(profile.id);

    std::vector<double> latencies;
    const void* last = nullptr;
    Clock::time_point first_picture{};
    for (auto _ : state) {
        const auto deadline = Clock::now() + kRun + 5s;
        while (Clock::now() < deadline &&
               (first_picture == Clock::time_point{} || Clock::now() - first_picture < kRun)) {
            host.pump();
            app.poll_live_session();
            if (app.slot.remote_frame && app.slot.remote_frame->data() != last) {
                const auto now = Clock::now();
                last = app.slot.remote_frame->data();
                const int number = frame_number(*app.slot.remote_frame);
                std::lock_guard lock(device.mutex);
                const auto at = device.captured[std::size_t(number)];
                if (at != Clock::time_point{} && at <= now) {
                    if (first_picture == Clock::time_point{}) {
                        first_picture = now;
                    } else {
                        latencies.push_back(
                            std::chrono::duration<double, std::milli>(now - at).count());
                    }
                }
            }
            std::this_thread::sleep_for(500us);
        }
        if (!latencies.empty()) {
            state.SetIterationTime(percentile(latencies, 0.5) / 1000.0);
        }
    }
    device.stop = true;
    device_thread.join();
    app.end_session();
    host.pump();
    test_support::stop_process(relay);
    if (latencies.size() < 10) {
        state.SkipWithError(("too few pictures: " + device.problem + " status " +
                             (app.session_status() ? app.session_status()->text() : ""))
                                .c_str());
        return;
    }
    const double seconds =
        std::chrono::duration<double>(device.last_sent - device.first_sent).count();
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p95_ms"] = percentile(latencies, 0.95);
    state.counters["pictures"] = double(latencies.size());
    state.counters["wire_bytes_per_s"] = double(device.payload_bytes) / seconds;
    state.SetLabel("load " + load_average());
}

BENCHMARK(screen_to_picture)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
