// A full frame of the connection list at 1280×800 with 100, 1,000 and 10,000 saved
// connections: the cost should not grow with the connections scrolled out of sight. The
// figure is the whole paint of the application (ground, header, rows, rail, tooltip step);
// its peer is the same frame with no connections at all, measured in the same run.

#include <benchmark/benchmark.h>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "app/remote_app.hpp"
#include "bench_profiles.hpp"

namespace {

// CPU time of the whole process (Qt's raster engine may hand large fills to helper threads):
// the work a frame costs, which holds when other programs share the machine, where the wall
// clock does not.
double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct FrameCost {
    double wall = 0.0;
    double cpu = 0.0;
};

// Seconds per frame of the list with `count` connections, as `time` measures the painting
// it is given (after one warm-up frame).
template <typename Time>
FrameCost frame_seconds(int count, Time&& time) {
    orvo_ui::text_render::TextRenderer text;
    remote::RemoteApp app(bench::make_profiles(count), {});
    app.layout(orvo_ui::Rect::from_xywh(0, 0, 1280, 800), orvo_ui::Point{0, 0});
    app.input_event(orvo_ui::PointerMoved{{640, 300}});  // a hovered row
    QImage target(1280, 800, QImage::Format_ARGB32_Premultiplied);
    auto now = std::chrono::steady_clock::now();
    auto paint = [&] {
        now += std::chrono::milliseconds(16);
        QPainter painter(&target);
        orvo_ui::Canvas canvas(painter);
        orvo_ui::Frame frame{canvas, text, now};
        app.paint(frame);
    };
    paint();  // metrics, glyph caches
    return time(paint);
}

template <typename Loop>
FrameCost measure(Loop&& loop) {
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = process_cpu_seconds();
    const double frames = loop();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count() / frames,
            (process_cpu_seconds() - cpu) / frames};
}

void BM_ListFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const FrameCost ours = frame_seconds(count, [&](auto& paint) {
        return measure([&] {
            for (auto _ : state) {
                paint();
            }
            return static_cast<double>(state.iterations());
        });
    });
    const FrameCost empty = frame_seconds(0, [&](auto& paint) {
        return measure([&] {
            for (int i = 0; i < 50; ++i) {
                paint();
            }
            return 50.0;
        });
    });
    state.counters["frame_ms"] = benchmark::Counter(ours.wall * 1e3);
    state.counters["frame_cpu_ms"] = benchmark::Counter(ours.cpu * 1e3);
    state.counters["empty_cpu_ms"] = benchmark::Counter(empty.cpu * 1e3);
    state.counters["profiles"] = benchmark::Counter(count);
}
BENCHMARK(BM_ListFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
