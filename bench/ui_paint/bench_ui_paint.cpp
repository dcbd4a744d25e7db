// Frame-sized drawing work of the framework layer, each next to a peer measured in the same
// run so that the ratio holds on a busy machine:
//  - a full 80×24 (and 200×60) terminal grid in coloured runs, our glyph-run cell path against
//    QPainter::drawText of each run;
//  - a 1920×1080 RGBA picture drawn fit-scaled into 1280×800, against a memcpy of its bytes;
//  - the session view's terminal: a full 200×60 screen, every cell in colours of its own and
//    half of them bold, painted the way a frame paints it (all rows changed, one row changed,
//    nothing changed), against QPainter::drawText of each run.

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

// A full screen where every cell has a colour of its own: foreground and background walk
// through the 256-colour palette (`run` 1), or through 24-bit colours (`run` 2), and every
// other cell is bold.
std::unique_ptr<remote::vt::Terminal> coloured_screen(int cols, int rows, int mode) {
    auto screen =
        remote::vt::make_terminal(remote::vt::TerminalKind::Xterm, static_cast<std::uint16_t>(cols),
                                  static_cast<std::uint16_t>(rows));
    std::string bytes = "\x1b[?25l\x1b[H";
    for (int i = 0; i < cols * rows; ++i) {
        const int n = i % 256;
        bytes += "\x1b[" + std::string(i % 2 == 0 ? "1" : "22");
        if (mode == 1) {
            bytes += ";38;5;" + std::to_string(n) + ";48;5;" + std::to_string(255 - n);
        } else {
            bytes += ";38;2;" + std::to_string(n) + ";" + std::to_string((i / 256) % 256) + ";200";
            bytes += ";48;2;" + std::to_string(255 - n) + ";20;" + std::to_string(i % 97);
        }
        bytes += "m";
        bytes += static_cast<char>(33 + i % 94);
    }
    screen->feed(bytes);
    return screen;
}

// The same screen drawn the plain Qt way: each cell's ground as a rectangle and its character
// with QPainter::drawText.
void draw_screen_peer(QImage& target, const remote::vt::Terminal& screen) {
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont regular(QStringLiteral("DejaVu Sans Mono"));
    regular.setPixelSize(static_cast<int>(kSize));
    QFont bold = regular;
    bold.setWeight(QFont::DemiBold);
    for (std::size_t r = 0; r < screen.row_count(); ++r) {
        const auto& row = screen.row(r);
        for (const remote::TerminalRun& run :
             remote::row_runs(row, screen.columns(), false, std::nullopt)) {
            const QRectF ground(16 + static_cast<double>(run.column) * kAdvance,
                                16 + static_cast<double>(r) * kLine,
                                static_cast<double>(run.length) * kAdvance, kLine);
            painter.fillRect(ground, QColor(run.look.bg.r, run.look.bg.g, run.look.bg.b));
            std::u32string cells;
            for (std::size_t c = run.column; c < run.column + run.length; ++c) {
                cells.push_back(row.at(c).ch);
            }
            painter.setFont(run.look.bold ? bold : regular);
            painter.setPen(QColor(run.look.fg.r, run.look.fg.g, run.look.fg.b));
            painter.drawText(ground.topLeft() + QPointF(0, 16.0),
                             QString::fromUcs4(cells.data(), static_cast<qsizetype>(cells.size())));
        }
    }
}

// The session view's terminal, 200 × 60, every cell in colours of its own, painted the way a
// frame paints it. `full_ms`: every row changed since the last frame (a full-screen program
// redrawing); `row_ms`: one row changed (typing); `steady_ms`: nothing changed but the cursor.
void BM_SessionTerminal(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    TextRenderer text;
    const auto screen = coloured_screen(200, 60, mode);
    QImage target(1920, 1300, QImage::Format_ARGB32_Premultiplied);
    const orvo_ui::Rect area{0, 48, 1920, 1300};
    remote::TerminalRowCache cache;
    auto paint = [&](remote::TerminalRowCache& rows) {
        QPainter painter(&target);
        Canvas canvas(painter);
        remote::paint_terminal(canvas, text, *screen, area, remote::TerminalViewState{}, rows);
    };
    paint(cache);  // warm the glyph caches
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = process_cpu_seconds();
    for (auto _ : state) {
        remote::TerminalRowCache fresh;  // nothing kept: every row is drawn
        paint(fresh);
        benchmark::DoNotOptimize(target.constBits());
    }
    const double full =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    const double cpu =
        (process_cpu_seconds() - cpu_start) / static_cast<double>(state.iterations());
    const int calls = std::max(3, static_cast<int>(std::min<long>(state.iterations(), 20)));
    paint(cache);
    const double steady = seconds_per_call([&] { paint(cache); }, calls * 5);
    int typed = 0;
    const double row = seconds_per_call(
        [&] {
            screen->feed("\x1b[30;" + std::to_string(1 + typed++ % 200) + "Hx");
            paint(cache);
        },
        calls * 5);
    const double peer = seconds_per_call([&] { draw_screen_peer(target, *screen); }, calls);
    state.counters["full_ms"] = benchmark::Counter(full * 1e3);
    state.counters["full_cpu_ms"] = benchmark::Counter(cpu * 1e3);
    state.counters["row_ms"] = benchmark::Counter(row * 1e3);
    state.counters["steady_ms"] = benchmark::Counter(steady * 1e3);
    state.counters["drawtext_ms"] = benchmark::Counter(peer * 1e3);
    state.counters["x_drawtext"] = benchmark::Counter(peer / full);
}
// 256-colour and 24-bit colour screens.
BENCHMARK(BM_SessionTerminal)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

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
