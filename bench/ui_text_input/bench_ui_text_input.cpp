// What one key costs in a text field that already holds 100, 1,000 or 4,000 characters: the
// edit and the paint that follows it (the field measures where its characters lie and draws).
// Keys alternate between typing a character and deleting it, so the length stays put. Typing
// at the end is the common case; typing in the middle moves everything after the caret.
// The figure should grow with the length no faster than the text itself. Finding where the
// caret may stand is also measured alone, beside measuring every prefix (the way that grew with
// the square of the length).

#include <benchmark/benchmark.h>
#include <QImage>
#include <QPainter>

#include <string>
#include <string_view>
#include <utility>

#include "runtime/ui/canvas.hpp"
#include "runtime/ui/text_render.hpp"
#include "runtime/ui/tokens/colors.hpp"
#include "runtime/ui/widget/clipboard.hpp"
#include "runtime/ui/widget/text_input.hpp"
#include "support/qt_app.hpp"

namespace {

using orvo_ui::KeyEvent;
using orvo_ui::NamedKey;
using orvo_ui::widget::text_input::TextInput;

// Words of mixed widths with spaces, as a long note or a pasted command line looks.
std::string filler(std::size_t chars) {
    static const std::string kWords = "connect AVAToWa host-42.example.internal ~/.ssh/id ";
    std::string out(chars, ' ');
    for (std::size_t i = 0; i < chars; ++i) {
        out[i] = kWords[i % kWords.size()];
    }
    return out;
}

KeyEvent typed(std::string ch) {
    KeyEvent key;
    key.key = NamedKey::None;
    key.character = ch;
    key.text = std::move(ch);
    return key;
}

KeyEvent backspace() {
    KeyEvent key;
    key.key = NamedKey::Backspace;
    return key;
}

void type_keys(benchmark::State& state, bool at_end) {
    const auto chars = static_cast<std::size_t>(state.range(0));
    QImage image(640, 60, QImage::Format_ARGB32_Premultiplied);
    orvo_ui::text_render::TextRenderer text;
    orvo_ui::tokens::colors::Colors colors;
    orvo_ui::widget::clipboard::MemoryClipboard clipboard;
    TextInput input = TextInput::local();
    input.apply_layout_external(orvo_ui::Rect::from_xywh(10, 10, 600, 36));
    input.set_text(filler(chars));
    input.set_focused(true);
    input.set_cursor_pos(at_end ? chars : chars / 2);
    QPainter painter(&image);
    orvo_ui::Canvas canvas(painter);
    input.draw(canvas, text, colors);
    const orvo_ui::InputEvent type_x{typed("x")};
    const orvo_ui::InputEvent erase{backspace()};
    bool type = true;
    for (auto _ : state) {
        input.handle_event(type ? type_x : erase, clipboard);
        input.draw(canvas, text, colors);
        type = !type;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("one key and its paint");
}

void BM_TypeAtEnd(benchmark::State& state) {
    type_keys(state, true);
}

void BM_TypeInMiddle(benchmark::State& state) {
    type_keys(state, false);
}

// Where the caret may stand in the whole text: the part of a key's cost that used to grow with
// the square of the length, next to its peer, measuring every prefix on its own.
void BM_CaretStops(benchmark::State& state) {
    const std::string line = filler(static_cast<std::size_t>(state.range(0)));
    orvo_ui::text_render::TextRenderer text;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.caret_stops(line, 14.0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MeasureEveryPrefix(benchmark::State& state) {
    const std::string line = filler(static_cast<std::size_t>(state.range(0)));
    orvo_ui::text_render::TextRenderer text;
    for (auto _ : state) {
        double sum = 0.0;
        for (std::size_t i = 1; i <= line.size(); ++i) {
            sum += text.measure(std::string_view(line).substr(0, i), 14.0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_TypeAtEnd)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeInMiddle)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaretStops)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeasureEveryPrefix)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

QT_BENCHMARK_MAIN();
