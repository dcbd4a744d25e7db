#include "app/terminal_paint.hpp"

#include <array>
#include <string>
#include <string_view>

namespace remote {
namespace {

using orvo_ui::Color;
using orvo_ui::Point;
using orvo_ui::Rect;
using orvo_ui::tokens::terminal_palette::TerminalPalette;

bool same_pen(const Cell& a, const Cell& b) {
    return a.color == b.color && a.bold == b.bold;
}

}  // namespace

std::vector<TerminalRun> terminal_runs(const TerminalScreen& screen) {
    std::vector<TerminalRun> runs;
    const TerminalRows rows = screen.rows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::span<const Cell> cells = rows[r];
        std::size_t start = 0;
        while (start < cells.size()) {
            std::size_t end = start + 1;
            while (end < cells.size() && same_pen(cells[end], cells[start])) {
                ++end;
            }
            // Spaces draw nothing: a run starts at its first visible cell and ends at its last.
            std::size_t first = start;
            while (first < end && cells[first].character == U' ') {
                ++first;
            }
            std::size_t last = end;
            while (last > first && cells[last - 1].character == U' ') {
                --last;
            }
            if (first < last) {
                runs.push_back({r, first, last - first, cells[start].color, cells[start].bold});
            }
            start = end;
        }
    }
    return runs;
}

Color terminal_color(TerminalColor color) {
    static const TerminalPalette palette = TerminalPalette::dark();
    if (const auto index = color.palette_index()) {
        return palette.indexed(*index);
    }
    return palette.foreground;
}

Rect cursor_rect(CursorPosition cursor, Point origin) {
    return Rect::from_xywh(origin.x + static_cast<double>(cursor.column) * kTerminalAdvance,
                           origin.y + static_cast<double>(cursor.row) * kTerminalLineHeight,
                           kCursorWidth, kCursorHeight);
}

void paint_terminal(orvo_ui::Canvas& canvas, const orvo_ui::text_render::TextRenderer& text,
                    const TerminalScreen& screen, Rect area) {
    const TerminalPalette palette = TerminalPalette::dark();
    const Point origin{area.left + kTerminalInset, area.top + kTerminalInset};
    const TerminalRows rows = screen.rows();

    // The characters of the whole screen, row after row, so that every run is a view into
    // one buffer.
    std::u32string characters;
    characters.reserve(screen.columns() * screen.row_count());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (const Cell& cell : rows[r]) {
            characters.push_back(cell.character);
        }
    }
    // Runs sorted by pen: the 16 palette colours and the default one, each regular and bold.
    // Each pen's runs are drawn with one call, however many runs the screen has.
    constexpr std::size_t kPens = 17 * 2;
    std::array<std::vector<orvo_ui::text_render::CellRun>, kPens> by_pen;
    const std::u32string_view all(characters);
    for (const TerminalRun& run : terminal_runs(screen)) {
        const std::size_t colour = run.color.palette_index().value_or(16);
        by_pen[colour * 2 + (run.bold ? 1 : 0)].push_back(
            {all.substr(run.row * screen.columns() + run.column, run.length),
             Point{origin.x + static_cast<double>(run.column) * kTerminalAdvance,
                   origin.y + static_cast<double>(run.row) * kTerminalLineHeight}});
    }

    orvo_ui::with_saved(canvas, [&] {
        canvas.clip(area);
        canvas.fill_rect(area, palette.background);
        for (std::size_t pen = 0; pen < kPens; ++pen) {
            if (by_pen[pen].empty()) {
                continue;
            }
            const std::size_t colour = pen / 2;
            const Color color =
                colour < 16 ? palette.indexed(static_cast<int>(colour)) : palette.foreground;
            text.draw_cell_runs(canvas, by_pen[pen], kTerminalTextSize, kTerminalLineHeight,
                                kTerminalAdvance, color, pen % 2 == 1);
        }
        canvas.fill_rect(cursor_rect(screen.cursor(), origin),
                         palette.foreground.with_alpha(kCursorOpacity));
    });
}

}  // namespace remote
