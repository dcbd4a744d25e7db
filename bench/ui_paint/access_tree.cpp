// The accessibility tree of the connection list with 100, 1,000 and 10,000 saved connections,
// after a painted 1280×800 frame (so nodes look up the regions of a real frame), and the
// semantic action bindings derived from it. A tool may ask for either at any moment, so the
// goal is well under a frame: 5 ms for 1,000 connections. The peer is the visible list alone
// (search and order of the same connections), which every tree of the list page contains,
// measured in the same run.

#include <benchmark/benchmark.h>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <ctime>
#include <memory>

#include "app/remote_app.hpp"
#include "bench_profiles.hpp"

namespace {

// CPU time of this thread: the work a tree costs, which holds while other programs share the
// machine, where the wall clock does not.
double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// The app with `count` connections after one painted frame.
std::unique_ptr<remote::RemoteApp> painted_app(int count) {
    auto app = std::make_unique<remote::RemoteApp>(bench::make_profiles(count),
                                                   std::vector<remote::DeviceEntry>{});
    app->layout(orvo_ui::Rect::from_xywh(0, 0, 1280, 800), orvo_ui::Point{0, 0});
    orvo_ui::text_render::TextRenderer text;
    QImage target(1280, 800, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    orvo_ui::Canvas canvas(painter);
    orvo_ui::Frame frame{canvas, text, std::chrono::steady_clock::now()};
    app->paint(frame);
    return app;
}

std::size_t node_count(const orvo_ui::a11y::AccessNode& node) {
    std::size_t n = 1;
    for (const auto& child : node.children) {
        n += node_count(child);
    }
    return n;
}

// Milliseconds per visible-list computation, averaged over 20.
double visible_list_ms(const remote::RemoteApp& app) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
        benchmark::DoNotOptimize(app.visible_profiles());
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count() /
           20.0;
}

void BM_AccessTree(benchmark::State& state) {
    auto app = painted_app(static_cast<int>(state.range(0)));
    std::size_t nodes = 0;
    const double cpu = thread_cpu_ms();
    for (auto _ : state) {
        const auto tree = app->accessibility_tree();
        nodes = node_count(tree);
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["cpu_ms"] =
        benchmark::Counter((thread_cpu_ms() - cpu) / static_cast<double>(state.iterations()));
    state.counters["nodes"] = benchmark::Counter(static_cast<double>(nodes));
    state.counters["regions"] =
        benchmark::Counter(static_cast<double>(app->chrome.hit_regions.size()));
    state.counters["visible_list_ms"] = benchmark::Counter(visible_list_ms(*app));
}
BENCHMARK(BM_AccessTree)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_AccessBindings(benchmark::State& state) {
    auto app = painted_app(static_cast<int>(state.range(0)));
    std::size_t bindings = 0;
    const double cpu = thread_cpu_ms();
    for (auto _ : state) {
        bindings = app->semantic_action_bindings().size();
        benchmark::DoNotOptimize(bindings);
    }
    state.counters["cpu_ms"] =
        benchmark::Counter((thread_cpu_ms() - cpu) / static_cast<double>(state.iterations()));
    state.counters["bindings"] = benchmark::Counter(static_cast<double>(bindings));
    state.counters["visible_list_ms"] = benchmark::Counter(visible_list_ms(*app));
}
BENCHMARK(BM_AccessBindings)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
