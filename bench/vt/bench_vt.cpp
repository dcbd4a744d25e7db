// Feed throughput of the terminal screens against libvterm's full 80x24 screen, all fed the
// same bytes in 4 KiB writes: 100 MiB of realistic shell output, generated once into the build
// tree by the shared generator (seed 1), and a stream made here that is heavy in what full-screen
// programs send (scroll regions, the alternate screen, insert and delete, 256 and 24-bit
// colours, line drawing). Also the memory a full scrollback costs at 200 columns.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <vterm.h>
}

#include <random>

#include "vt/terminal_screen.hpp"
#include "vt/xterm_terminal.hpp"

namespace {

constexpr std::size_t kWrite = 4096;
constexpr int kColumns = 80;
constexpr int kRows = 24;

std::optional<std::vector<char>> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return std::nullopt;
    }
    std::vector<char> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        return std::nullopt;
    }
    return bytes;
}

// The stream, or an empty vector with a message on stderr when it cannot be made.
const std::vector<char>& stream() {
    static const std::vector<char> bytes = [] {
        if (auto existing = read_file(VT_STREAM_FILE); existing && !existing->empty()) {
            return std::move(*existing);
        }
        const std::string command = std::string("python3 '") + REMOTE_SOURCE_DIR +
                                    "/../shared/bench/gen_vt_stream.py' '" + VT_STREAM_FILE +
                                    "' 100 1";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "cannot generate the stream: %s\n", command.c_str());
            return std::vector<char>();
        }
        return read_file(VT_STREAM_FILE).value_or(std::vector<char>());
    }();
    return bytes;
}

double libvterm_rate = 0.0;  // bytes per second of the last libvterm run

// The machine is shared, so the feeding thread's CPU time is the measure; wall time is
// reported beside it.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Timing {
    double cpu = 0.0;
    double wall = 0.0;
};

template <class Feed>
Timing timed_feed(const std::vector<char>& bytes, Feed&& feed) {
    const auto wall_start = std::chrono::steady_clock::now();
    const double cpu_start = thread_seconds();
    for (std::size_t at = 0; at < bytes.size(); at += kWrite) {
        feed(bytes.data() + at, std::min(kWrite, bytes.size() - at));
    }
    return {thread_seconds() - cpu_start,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count()};
}

// Sets the counters and returns the rate in bytes per CPU second.
double report(benchmark::State& state, std::size_t size, Timing total) {
    const double bytes = static_cast<double>(size) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6 / total.cpu);
    state.counters["wall_MB/s"] = benchmark::Counter(bytes / 1e6 / total.wall);
    return bytes / total.cpu;
}

void BM_LibvtermScreen(benchmark::State& state) {
    const auto& bytes = stream();
    if (bytes.empty()) {
        state.SkipWithError("no input stream");
        return;
    }
    Timing total;
    for (auto _ : state) {
        VTerm* vt = vterm_new(kRows, kColumns);
        vterm_set_utf8(vt, 1);
        VTermScreen* screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        const Timing t =
            timed_feed(bytes, [vt](const char* p, std::size_t n) { vterm_input_write(vt, p, n); });
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
        benchmark::DoNotOptimize(pos);
        vterm_free(vt);
        state.SetIterationTime(t.cpu);
        total.cpu += t.cpu;
        total.wall += t.wall;
    }
    libvterm_rate = report(state, bytes.size(), total);
}

void BM_TerminalScreen(benchmark::State& state) {
    const auto& bytes = stream();
    if (bytes.empty()) {
        state.SkipWithError("no input stream");
        return;
    }
    Timing total;
    for (auto _ : state) {
        remote::TerminalScreen screen(kColumns, kRows);
        const Timing t = timed_feed(bytes, [&screen](const char* p, std::size_t n) {
            screen.feed(std::string_view(p, n));
        });
        benchmark::DoNotOptimize(screen.cursor());
        state.SetIterationTime(t.cpu);
        total.cpu += t.cpu;
        total.wall += t.wall;
    }
    const double rate = report(state, bytes.size(), total);
    if (libvterm_rate > 0.0) {
        // How many times libvterm's throughput, measured in the same run.
        state.counters["x_libvterm"] = benchmark::Counter(rate / libvterm_rate);
    }
}


// What editors, pagers and multiplexers send: regions scrolled from inside, lines inserted and
// deleted, characters inserted, erased and deleted, colour in 256 and 24-bit forms, line
// drawing, the alternate screen entered and left, saved cursors and status lines.
std::vector<char> make_heavy_stream(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    const auto pick = [&rng](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(rng);
    };
    static const char* const kWords[] = {"buffer", "parser", "screen", "cursor", "render",
                                         "socket", "frame",  "update", "pixel",  "encoding",
                                         "config", "module", "thread", "queue",  "handler"};
    const auto words = [&](int n) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            out += kWords[pick(0, 14)];
            out += ' ';
        }
        return out;
    };
    std::string out;
    out.reserve(size + 4096);
    while (out.size() < size) {
        switch (pick(0, 9)) {
            case 0:  // enter the alternate screen and draw a frame
                out += "\x1b[?1049h\x1b[H\x1b[2J\x1b(0lqqqqqqqqqqqqqqqqqqqqqqk\x1b(B";
                for (int r = 2; r < 23; ++r) {
                    out += "\x1b[" + std::to_string(r) + ";1H\x1b(0x\x1b(B\x1b[38;5;" +
                           std::to_string(pick(16, 255)) + "m" + words(3) + "\x1b[m";
                }
                break;
            case 1:  // leave it
                out += "\x1b[?1049l";
                break;
            case 2: {  // scroll a region from inside, as a pager or a split pane does
                const int top = pick(1, 10);
                const int bottom = pick(top + 2, 23);
                out += "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r\x1b[" +
                       std::to_string(bottom) + ";1H";
                for (int i = pick(2, 8); i > 0; --i) {
                    out += "\n\x1b[48;2;" + std::to_string(pick(0, 255)) + ";" +
                           std::to_string(pick(0, 255)) + ";40m" + words(4) + "\x1b[K\x1b[m";
                }
                out += "\x1b[" + std::to_string(top) + ";1H\x1bM\x1bM" + words(2) + "\x1b[r";
                break;
            }
            case 3:  // insert and delete lines
                out += "\x1b[" + std::to_string(pick(1, 24)) + ";1H\x1b[" +
                       std::to_string(pick(1, 4)) + "L" + words(5) + "\x1b[" +
                       std::to_string(pick(1, 24)) + ";1H\x1b[" + std::to_string(pick(1, 4)) + "M";
                break;
            case 4:  // edit inside a line: insert, delete and erase characters
                out += "\x1b[" + std::to_string(pick(1, 24)) + ";" + std::to_string(pick(1, 60)) +
                       "H\x1b[" + std::to_string(pick(1, 9)) + "@" + words(1) + "\x1b[" +
                       std::to_string(pick(1, 9)) + "P\x1b[" + std::to_string(pick(1, 9)) + "X" +
                       "\x1b[4h" + words(1) + "\x1b[4l";
                break;
            case 5:  // 24-bit and 256-colour syntax highlighting
                for (int i = pick(3, 10); i > 0; --i) {
                    out += "\x1b[38;2;" + std::to_string(pick(0, 255)) + ";" +
                           std::to_string(pick(0, 255)) + ";" + std::to_string(pick(0, 255)) +
                           "m" + words(1) + "\x1b[38:5:" + std::to_string(pick(0, 255)) + "m" +
                           words(2) + "\x1b[1;3;4m" + words(1) + "\x1b[22;23;24;39m";
                }
                out += "\r\n";
                break;
            case 6:  // status line with saved cursor
                out += "\x1b" "7\x1b[24;1H\x1b[7m" + words(6) + "\x1b[K\x1b[m\x1b" "8";
                break;
            case 7:  // plain output that scrolls
                for (int i = pick(2, 10); i > 0; --i) {
                    out += words(pick(3, 12)) + "\r\n";
                }
                break;
            case 8:  // erase parts of the screen
                out += "\x1b[" + std::to_string(pick(1, 24)) + ";" + std::to_string(pick(1, 80)) +
                       "H\x1b[" + std::to_string(pick(0, 2)) + "K\x1b[" +
                       std::to_string(pick(0, 1)) + "J";
                break;
            default:  // repeat and tab
                out += "\t" + words(1) + "\x1b[" + std::to_string(pick(1, 20)) + "b\r\n";
                break;
        }
    }
    return std::vector<char>(out.begin(), out.end());
}

const std::vector<char>& heavy_stream() {
    static const std::vector<char> bytes = make_heavy_stream(std::size_t{64} << 20, 7);
    return bytes;
}

double libvterm_heavy_rate = 0.0;

Timing libvterm_run(const std::vector<char>& bytes) {
    VTerm* vt = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    const Timing t =
        timed_feed(bytes, [vt](const char* p, std::size_t n) { vterm_input_write(vt, p, n); });
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    benchmark::DoNotOptimize(pos);
    vterm_free(vt);
    return t;
}

template <class Terminal>
Timing terminal_run(const std::vector<char>& bytes) {
    Terminal terminal(kColumns, kRows);
    const Timing t = timed_feed(bytes, [&terminal](const char* p, std::size_t n) {
        terminal.feed(std::string_view(p, n));
    });
    benchmark::DoNotOptimize(terminal.cursor());
    return t;
}

template <class Run>
double run_benchmark(benchmark::State& state, const std::vector<char>& bytes, Run&& run) {
    Timing total;
    for (auto _ : state) {
        const Timing t = run(bytes);
        state.SetIterationTime(t.cpu);
        total.cpu += t.cpu;
        total.wall += t.wall;
    }
    return report(state, bytes.size(), total);
}

void compare(benchmark::State& state, double rate, double libvterm) {
    if (libvterm > 0.0) {
        state.counters["x_libvterm"] = benchmark::Counter(rate / libvterm);
    }
}

void BM_XtermTerminal(benchmark::State& state) {
    const auto& bytes = stream();
    if (bytes.empty()) {
        state.SkipWithError("no input stream");
        return;
    }
    compare(state, run_benchmark(state, bytes, terminal_run<remote::vt::XtermTerminal>),
            libvterm_rate);
}

void BM_LibvtermHeavy(benchmark::State& state) {
    libvterm_heavy_rate = run_benchmark(state, heavy_stream(), libvterm_run);
}

void BM_XtermTerminalHeavy(benchmark::State& state) {
    compare(state, run_benchmark(state, heavy_stream(), terminal_run<remote::vt::XtermTerminal>),
            libvterm_heavy_rate);
}

// A full scrollback of 200-column rows of coloured text: its heap bytes.
void BM_ScrollbackMemory200Columns(benchmark::State& state) {
    std::string line;
    for (int i = 0; i < 20; ++i) {
        line += "\x1b[3" + std::to_string(i % 8) + "mword" + std::to_string(i % 10) + "    ";
    }
    line += "\x1b[m\r\n";
    std::size_t bytes = 0;
    for (auto _ : state) {
        remote::vt::XtermTerminal terminal(200, 50);
        for (std::size_t i = 0; i < remote::vt::kScrollbackRows + 100; ++i) {
            terminal.feed(line);
        }
        bytes = terminal.scrollback().memory_bytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(remote::vt::kScrollbackRows));
    state.counters["MB"] = benchmark::Counter(static_cast<double>(bytes) / 1e6);
    state.counters["bytes_per_row"] =
        benchmark::Counter(static_cast<double>(bytes) / remote::vt::kScrollbackRows);
}

// libvterm first, so that the screens' runs can report the ratio.
BENCHMARK(BM_LibvtermScreen)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalScreen)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XtermTerminal)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibvtermHeavy)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XtermTerminalHeavy)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollbackMemory200Columns)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
