// Frame-sized drawing work of the framework layer, each next to a peer measured in the same
// run so that the ratio holds on a busy machine:
//  - a full 80×24 (and 200×60) terminal grid in coloured runs, our glyph-run cell path against
//    QPainter::drawText of each run;
//  - a 1920×1080 RGBA picture drawn fit-scaled into 1280×800, against a memcpy of its bytes;
//  - the session view's terminal: a full 200×60 screen, every cell coloured and half of them
//    bold, painted the way a frame paints it, against QPainter::drawText of each run.

#include <benchmark/benchmark.h>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/remote_app.hpp"
#include "app/terminal_paint.hpp"
#include "runtime/ui/canvas.hpp"
#include "runtime/ui/image.hpp"
#include "runtime/ui/text_render.hpp"
#include "runtime/ui/tokens/terminal_palette.hpp"
#include "support/qt_app.hpp"

namespace {

using orvo_ui::Canvas;
using orvo_ui::Color;
using orvo_ui::text_render::TextRenderer;

constexpr double kSize = 14.0;
constexpr double kLine = 21.0;
constexpr double kAdvance = 8.4;
constexpr int kRunLength = 8;  // cells per colour run, as in a coloured `ls` or a prompt

struct Run {
    std::u32string cells;
    int row;
    int column;
    Color color;
    bool bold;
};

// A grid of printable ASCII in runs of kRunLength cells cycling through the 16 colours.
std::vector<Run> make_grid(int cols, int rows) {
    const auto palette = orvo_ui::tokens::terminal_palette::TerminalPalette::dark();
    std::vector<Run> runs;
    int n = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; c += kRunLength) {
            Run run{{}, r, c, palette.indexed(n % 16), n % 5 == 0};
            for (int i = c; i < std::min(cols, c + kRunLength); ++i) {
                run.cells.push_back(static_cast<char32_t>(33 + (r * cols + i) % 94));
            }
            runs.push_back(std::move(run));
            ++n;
        }
    }
    return runs;
}

void draw_ours(QImage& target, const TextRenderer& text, const std::vector<Run>& runs) {
    QPainter painter(&target);
    Canvas canvas(painter);
    for (const Run& run : runs) {
        text.draw_cells(canvas, run.cells, {16 + run.column * kAdvance, 16 + run.row * kLine},
                        kSize, kLine, kAdvance, run.color, run.bold);
    }
}

void draw_peer(QImage& target, const std::vector<Run>& runs) {
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont regular(QStringLiteral("DejaVu Sans Mono"));
    regular.setPixelSize(static_cast<int>(kSize));
    QFont bold = regular;
    bold.setWeight(QFont::DemiBold);
    for (const Run& run : runs) {
        painter.setFont(run.bold ? bold : regular);
        painter.setPen(QColor(run.color.r, run.color.g, run.color.b));
        const QString s =
            QString::fromUcs4(run.cells.data(), static_cast<qsizetype>(run.cells.size()));
        painter.drawText(QPointF(16 + run.column * kAdvance, 16 + run.row * kLine + 16.0), s);
    }
}

// CPU time of the whole process, the raster engine's helper threads included: on a busy
// machine it shows the work a frame costs where the wall clock shows the wait.
double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <typename Fn>
double seconds_per_call(Fn&& fn, int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        fn();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

void BM_TerminalGrid(benchmark::State& state) {
    const int cols = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    TextRenderer text;
    const auto runs = make_grid(cols, rows);
    QImage target(1920, 1300, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    draw_ours(target, text, runs);  // warm the glyph caches
    draw_peer(target, runs);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        draw_ours(target, text, runs);
        benchmark::DoNotOptimize(target.constBits());
    }
    const double ours =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    const int peer_calls = std::max(3, static_cast<int>(std::min<long>(state.iterations(), 50)));
    const double peer = seconds_per_call([&] { draw_peer(target, runs); }, peer_calls);
    state.counters["frame_ms"] = benchmark::Counter(ours * 1e3);
    state.counters["drawtext_ms"] = benchmark::Counter(peer * 1e3);
    state.counters["x_drawtext"] = benchmark::Counter(peer / ours);
    state.counters["cells"] = benchmark::Counter(cols * rows);
}
BENCHMARK(BM_TerminalGrid)->Args({80, 24})->Args({200, 60})->Unit(benchmark::kMillisecond);

void BM_PictureFit(benchmark::State& state) {
    const bool smooth = state.range(0) != 0;
    constexpr int kW = 1920;
    constexpr int kH = 1080;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::size_t{kW} * kH * 4);
    for (std::size_t i = 0; i < bytes->size(); ++i) {
        (*bytes)[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : (i * 7) % 251);
    }
    const auto image = std::get<orvo_ui::Image>(orvo_ui::Image::from_rgba(bytes, kW, kH));
    QImage target(1280, 800, QImage::Format_ARGB32_Premultiplied);
    const auto scaling = smooth ? orvo_ui::ImageScaling::Smooth : orvo_ui::ImageScaling::Fast;
    const orvo_ui::Rect area{0, 80, 1280, 800 - 80};  // 16:9 fit into 1280 × 720
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QPainter painter(&target);
        Canvas canvas(painter);
        canvas.draw_image(image, area, scaling);
        benchmark::DoNotOptimize(target.constBits());
    }
    const double ours =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    std::vector<std::uint8_t> copy(bytes->size());
    const double peer = seconds_per_call(
        [&] {
            std::memcpy(copy.data(), bytes->data(), bytes->size());
            benchmark::DoNotOptimize(copy.data());
        },
        50);
    state.counters["frame_ms"] = benchmark::Counter(ours * 1e3);
    state.counters["memcpy_ms"] = benchmark::Counter(peer * 1e3);
    state.counters["x_memcpy"] = benchmark::Counter(ours / peer);
}
BENCHMARK(BM_PictureFit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A full screen whose pen changes every `run` cells: the 16 colours in turn, bold on every
// other run, so that half the cells are bold.
remote::TerminalScreen coloured_screen(int cols, int rows, int run) {
    remote::TerminalScreen screen(static_cast<std::uint16_t>(cols),
                                  static_cast<std::uint16_t>(rows));
    std::string bytes = "\x1b[H";
    int n = 0;
    for (int i = 0; i < cols * rows; ++i) {
        if (i % run == 0) {
            const int colour = n % 16;
            bytes += "\x1b[" + std::string(n % 2 == 0 ? "1" : "22") + ";" +
                     std::to_string(colour < 8 ? 30 + colour : 90 + colour - 8) + "m";
            ++n;
        }
        bytes += static_cast<char>(33 + i % 94);
    }
    screen.feed(bytes);
    return screen;
}

// The same screen drawn as QPainter::drawText of each run, the plain Qt way.
void draw_screen_peer(QImage& target, const remote::TerminalScreen& screen) {
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont regular(QStringLiteral("DejaVu Sans Mono"));
    regular.setPixelSize(static_cast<int>(kSize));
    QFont bold = regular;
    bold.setWeight(QFont::DemiBold);
    const remote::TerminalRows rows = screen.rows();
    for (const remote::TerminalRun& run : remote::terminal_runs(screen)) {
        std::u32string cells;
        for (const remote::Cell& cell : rows[run.row].subspan(run.column, run.length)) {
            cells.push_back(cell.character);
        }
        const Color c = remote::terminal_color(run.color);
        painter.setFont(run.bold ? bold : regular);
        painter.setPen(QColor(c.r, c.g, c.b));
        painter.drawText(QPointF(16 + static_cast<double>(run.column) * kAdvance,
                                 16 + static_cast<double>(run.row) * kLine + 16.0),
                         QString::fromUcs4(cells.data(), static_cast<qsizetype>(cells.size())));
    }
}

void BM_SessionTerminal(benchmark::State& state) {
    const int run = static_cast<int>(state.range(0));
    TextRenderer text;
    const remote::TerminalScreen screen = coloured_screen(200, 60, run);
    QImage target(1920, 1300, QImage::Format_ARGB32_Premultiplied);
    const orvo_ui::Rect area{0, 48, 1920, 1300};
    auto paint = [&] {
        QPainter painter(&target);
        Canvas canvas(painter);
        remote::paint_terminal(canvas, text, screen, area);
    };
    paint();  // warm the glyph caches
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = process_cpu_seconds();
    for (auto _ : state) {
        paint();
        benchmark::DoNotOptimize(target.constBits());
    }
    const double ours =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    const double cpu =
        (process_cpu_seconds() - cpu_start) / static_cast<double>(state.iterations());
    const int peer_calls = std::max(3, static_cast<int>(std::min<long>(state.iterations(), 20)));
    const double peer = seconds_per_call([&] { draw_screen_peer(target, screen); }, peer_calls);
    state.counters["frame_ms"] = benchmark::Counter(ours * 1e3);
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3);
    state.counters["drawtext_ms"] = benchmark::Counter(peer * 1e3);
    state.counters["x_drawtext"] = benchmark::Counter(peer / ours);
    state.counters["runs"] =
        benchmark::Counter(static_cast<double>(remote::terminal_runs(screen).size()));
}
// Pen changes every cell (the worst case) and every 8 cells (a coloured listing).
BENCHMARK(BM_SessionTerminal)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// A whole frame of the session view showing a connected VNC desktop of 1920×1080 in a
// 1280×800 window, fit-scaled: ground, rail, header and picture.
void BM_SessionPictureFrame(benchmark::State& state) {
    constexpr int kW = 1920;
    constexpr int kH = 1080;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::size_t{kW} * kH * 4);
    for (std::size_t i = 0; i < bytes->size(); ++i) {
        (*bytes)[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : (i * 7) % 251);
    }
    remote::ConnectionProfile profile;
    profile.id = remote::Uuid::random_v4();
    profile.name = "Office NAS";
    profile.kind = remote::ConnectionKind::Vnc;
    profile.host = "10.0.0.20";
    profile.port = 5900;
    remote::RemoteApp app({profile}, {});
    app.set_reduce_motion(true);
    app.layout(orvo_ui::Rect{0, 0, 1280, 800}, orvo_ui::Point{0, 0});
    app.slot.live =
        remote::LiveSession{remote::LiveSession::Placeholder{remote::SessionStatus::connected()}};
    app.slot.target = profile.id;
    app.slot.remote_frame = std::get<orvo_ui::Image>(orvo_ui::Image::from_rgba(bytes, kW, kH));
    app.model.view = remote::AppView{remote::AppView::Session{profile.id}};
    TextRenderer text;
    QImage target(1280, 800, QImage::Format_ARGB32_Premultiplied);
    auto now = std::chrono::steady_clock::now();
    auto paint = [&] {
        now += std::chrono::milliseconds(16);
        QPainter painter(&target);
        Canvas canvas(painter);
        orvo_ui::Frame frame{canvas, text, now};
        app.paint(frame);
    };
    paint();
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = process_cpu_seconds();
    for (auto _ : state) {
        paint();
        benchmark::DoNotOptimize(target.constBits());
    }
    const double ours =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    const double cpu =
        (process_cpu_seconds() - cpu_start) / static_cast<double>(state.iterations());
    state.counters["frame_ms"] = benchmark::Counter(ours * 1e3);
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3);
}
BENCHMARK(BM_SessionPictureFrame)->Unit(benchmark::kMillisecond);

void BM_MeasureLabels(benchmark::State& state) {
    TextRenderer text;
    const std::string labels[] = {"Connect", "Needs access", "production-database-01",
                                  "admin@192.168.10.24:2222", "Add connection (Ctrl+N)"};
    for (auto _ : state) {
        double total = 0.0;
        for (const std::string& l : labels) {
            total += text.measure(l, 13) + text.measure_weighted(l, 16);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_MeasureLabels);

}  // namespace

QT_BENCHMARK_MAIN()
