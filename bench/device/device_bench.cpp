// Device session benchmarks.
//   decode       a 1920 x 1080 desktop stream at 30 frames per second (windows, text that
//                scrolls, a window dragged across, a blinking caret), encoded here by libx264 as a
//                device agent would (veryfast, zero latency, one IDR per 90 frames), decoded to
//                RGBA frame by frame: frames per second and milliseconds per frame;
//   decode_only  the same without the RGBA conversion, to show what the conversion costs;
//   thread_exit  from dropping an idle device session to its decoder thread being gone.
// The machine's load average is printed with the context: the machine is shared.

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "device/device_session.hpp"
#include "support/h264_encoder.hpp"
#include "support/process.hpp"
#include "sync/worker_thread.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using orvo_callstream::decoder::H264Decoder;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 90;

struct Rgb {
    std::uint8_t r, g, b;
};

void fill(std::vector<std::uint8_t>& px, int x0, int y0, int w, int h, Rgb c) {
    for (int y = std::max(0, y0); y < std::min(kHeight, y0 + h); ++y) {
        for (int x = std::max(0, x0); x < std::min(kWidth, x0 + w); ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * kWidth + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = 255;
        }
    }
}

// Lines of glyph-like strokes in 8 x 16 cells, the line numbers starting at `first_line`.
void text(std::vector<std::uint8_t>& px, int x0, int y0, int w, int h, int first_line, int scroll) {
    for (int line = 0; line * 16 - scroll < h; ++line) {
        const unsigned n = unsigned(first_line + line);
        const int length = int((n * 2654435761u) >> 26) % (w / 8);
        for (int col = 0; col < length; ++col) {
            const unsigned glyph = (n * 31u + unsigned(col) * 17u) * 2246822519u;
            if ((glyph >> 28) == 0) {
                continue;  // a space
            }
            for (int stroke = 0; stroke < 3; ++stroke) {
                const int gx = x0 + col * 8 + 1 + int((glyph >> (stroke * 4)) % 5);
                const int gy = y0 + line * 16 - scroll + 3 + int((glyph >> (12 + stroke * 3)) % 4);
                const int gh = 4 + int((glyph >> (20 + stroke)) % 6);
                if (gy >= y0 && gy + gh <= y0 + h) {
                    fill(px, gx, gy, 1, gh, Rgb{30, 32, 40});
                }
            }
        }
    }
}

std::vector<std::uint8_t> desktop_frame(int frame) {
    std::vector<std::uint8_t> px(std::size_t(kWidth) * kHeight * 4);
    fill(px, 0, 0, kWidth, kHeight, Rgb{36, 84, 110});       // wallpaper
    fill(px, 0, kHeight - 40, kWidth, 40, Rgb{28, 30, 36});  // panel
    // An editor with a caret.
    fill(px, 80, 60, 900, 700, Rgb{250, 250, 248});
    fill(px, 80, 60, 900, 32, Rgb{210, 212, 218});
    text(px, 90, 100, 880, 650, 0, 0);
    if ((frame / 15) % 2 == 0) {
        fill(px, 90 + 8 * (frame % 60), 100 + 16 * 12, 2, 16, Rgb{0, 0, 0});
    }
    // A terminal whose output scrolls by two lines every frame.
    fill(px, 1020, 120, 820, 600, Rgb{20, 22, 26});
    fill(px, 1020, 120, 820, 32, Rgb{60, 62, 70});
    for (int i = 0; i < 3; ++i) {
        fill(px, 1020 + 12 + 20 * i, 130, 12, 12, Rgb{200, 90, 80});
    }
    {
        std::vector<std::uint8_t> region(px);  // terminal text is light on dark
        text(region, 1030, 160, 800, 550, frame * 2, 0);
        for (std::size_t i = 0; i < px.size(); i += 4) {
            if (region[i] == 30 && px[i] != 30) {
                px[i] = 200;
                px[i + 1] = 210;
                px[i + 2] = 200;
            }
        }
    }
    // A small window dragged across during the first half.
    const int drag = std::min(frame, kFrames / 2) * 12;
    fill(px, 300 + drag, 600, 420, 300, Rgb{240, 240, 244});
    fill(px, 300 + drag, 600, 420, 28, Rgb{90, 120, 200});
    text(px, 310 + drag, 636, 400, 250, 500, 0);
    return px;
}

const std::vector<std::vector<std::uint8_t>>& stream() {
    static const auto payloads = [] {
        test_support::H264Encoder encoder(kWidth, kHeight, 23, kFrames, "veryfast");
        std::vector<std::vector<std::uint8_t>> out;
        for (int i = 0; i < kFrames; ++i) {
            out.push_back(encoder.encode(desktop_frame(i)));
        }
        return out;
    }();
    return payloads;
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

void decode_stream(benchmark::State& state, bool to_rgba) {
    const auto& payloads = stream();
    std::size_t bytes = 0;
    for (const auto& p : payloads) {
        bytes += p.size();
    }
    double seconds = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        H264Decoder decoder;
        state.ResumeTiming();
        const auto start = Clock::now();
        for (const auto& payload : payloads) {
            if (to_rgba) {
                auto picture = decoder.decode(payload);
                benchmark::DoNotOptimize(picture);
                if (!picture) {
                    state.SkipWithError("a payload gave no picture");
                    return;
                }
            } else if (!decoder.decode_reference_only(payload)) {
                state.SkipWithError("a payload gave no picture");
                return;
            }
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        frames += kFrames;
    }
    state.counters["fps"] = double(frames) / seconds;
    state.counters["ms_per_frame"] = seconds * 1000.0 / double(frames);
    state.counters["stream_kbit_per_s"] = double(bytes) * 8 / 1000.0 / (kFrames / 30.0);
    state.SetLabel("load " + load_average());
}

void decode(benchmark::State& state) {
    decode_stream(state, true);
}
void decode_only(benchmark::State& state) {
    decode_stream(state, false);
}

// The decoder thread of an idle session, from the drop to the moment the process's worker owner
// has seen it finish and joined it (so it is gone from /proc).
void thread_exit(benchmark::State& state) {
    const auto decoders = [] { return test_support::threads_named("remote-orvo-dec"); };
    auto& workers = remote::sync::WorkerOwner::process();
    double worst = 0;
    double total = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto started = remote::device::start_device_session(1);
        while (decoders() != 1) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        started = std::string();  // drops the session
        if (!workers.wait_all_for(std::chrono::seconds(10))) {
            state.SkipWithError("the decoder thread did not end within 10 s");
            return;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        worst = std::max(worst, ms);
        total += ms;
        ++runs;
    }
    state.counters["mean_ms"] = total / double(runs);
    state.counters["worst_ms"] = worst;
}

BENCHMARK(decode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(decode_only)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(thread_exit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
