// A full frame of the connection form at 1280×800: the new SSH form with the Name field focused,
// the Orvo form with four discovered devices, and an edited RDP profile after a refused save
// (notice and problem line shown). The figure is the whole paint of the application; its peer
// is a frame of the same window showing an empty list, measured in the same run.

#include <benchmark/benchmark.h>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

#include "app/remote_app.hpp"

namespace {

using remote::ConnectionKind;
namespace msg = remote::msg;

// CPU time of the whole process (Qt's raster engine may hand large fills to helper threads):
// the work a frame costs, which holds when other programs share the machine, where the wall
// clock does not.
double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

remote::ConnectionProfile legacy_rdp() {
    remote::ConnectionProfile p;
    p.id = remote::Uuid::random_v4();
    p.name = "Win Workstation";
    p.kind = ConnectionKind::Rdp;
    p.host = "10.0.0.31";
    p.port = 3389;
    p.user = "maria";
    return p;
}

// Puts the app into the state a case measures.
const std::function<void(remote::RemoteApp&)> kCases[] = {
    [](remote::RemoteApp& app) { app.handle(msg::NewConnectionForm{}); },
    [](remote::RemoteApp& app) {
        app.handle(msg::NewConnectionForm{});
        app.handle(msg::SetKind{ConnectionKind::Orvo});
    },
    [](remote::RemoteApp& app) {
        app.handle(msg::EditConnection{app.model.profiles.front().id});
        app.model.form.name.clear();
        app.model.form.port = "99999";
        app.handle(msg::SaveForm{});
    },
    [](remote::RemoteApp&) {},  // the peer: an empty list
};
const char* const kCaseNames[] = {"ssh_new", "orvo_devices", "rdp_problems", "empty_list"};

struct FrameCost {
    double wall = 0.0;
    double cpu = 0.0;
};

// Seconds per frame after one warm-up frame, over `frames()` frames.
template <typename Loop>
FrameCost frame_seconds(std::size_t which, Loop&& loop) {
    orvo_ui::text_render::TextRenderer text;
    const bool empty = which == 3;
    remote::RemoteApp app(empty ? std::vector<remote::ConnectionProfile>{}
                                : std::vector<remote::ConnectionProfile>{legacy_rdp()},
                          remote::sample_devices());
    app.layout(orvo_ui::Rect::from_xywh(0, 0, 1280, 800), orvo_ui::Point{0, 0});
    kCases[which](app);
    app.input_event(orvo_ui::PointerMoved{{670, 111}});  // over a protocol segment
    QImage target(1280, 800, QImage::Format_ARGB32_Premultiplied);
    auto now = std::chrono::steady_clock::now();
    auto paint = [&] {
        now += std::chrono::milliseconds(16);
        QPainter painter(&target);
        orvo_ui::Canvas canvas(painter);
        orvo_ui::Frame frame{canvas, text, now};
        app.paint(frame);
    };
    paint();  // glyph caches
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = process_cpu_seconds();
    const double frames = loop(paint);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count() / frames,
            (process_cpu_seconds() - cpu) / frames};
}

void BM_FormFrame(benchmark::State& state) {
    const auto which = static_cast<std::size_t>(state.range(0));
    const FrameCost ours = frame_seconds(which, [&](auto& paint) {
        for (auto _ : state) {
            paint();
        }
        return static_cast<double>(state.iterations());
    });
    const FrameCost peer = frame_seconds(3, [](auto& paint) {
        for (int i = 0; i < 50; ++i) {
            paint();
        }
        return 50.0;
    });
    state.SetLabel(kCaseNames[which]);
    state.counters["frame_ms"] = benchmark::Counter(ours.wall * 1e3);
    state.counters["frame_cpu_ms"] = benchmark::Counter(ours.cpu * 1e3);
    state.counters["empty_list_cpu_ms"] = benchmark::Counter(peer.cpu * 1e3);
}
BENCHMARK(BM_FormFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
