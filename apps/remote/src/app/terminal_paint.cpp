#include "app/terminal_paint.hpp"

#include "app/terminal_input.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace remote {
namespace {

using orvo_ui::Color;
using orvo_ui::Point;
using orvo_ui::Rect;
using orvo_ui::tokens::terminal_palette::TerminalPalette;

const TerminalPalette& palette() {
    static const TerminalPalette dark = TerminalPalette::dark();
    return dark;
}

// Selected cells keep their text colour on the accent mixed into their ground, so coloured
// text stays readable inside a selection.
constexpr Color kSelectionTint = Color::hex(0x4F8CFF);
constexpr double kSelectionMix = 0.45;
constexpr double kDimMix = 0.5;

std::uint16_t fitting(double length, double step) {
    const double n = std::floor((length - 2 * kTerminalInset) / step);
    if (!std::isfinite(n) || n < 1.0) {
        return 1;
    }
    return static_cast<std::uint16_t>(
        std::min<double>(n, std::numeric_limits<std::uint16_t>::max()));
}

// The row's cells as one character per cell; a wide character's second cell draws nothing.
std::u32string row_characters(const vt::ScreenRow& row, std::size_t columns) {
    std::u32string out(columns, U' ');
    for (std::size_t c = 0; c < columns && c < row.size(); ++c) {
        const vt::ScreenCell& cell = row.cells[c];
        out[c] = cell.width == 0 || cell.ch == U'\0' ? U' ' : cell.ch;
    }
    return out;
}

void draw_decorations(orvo_ui::Canvas& canvas, const TerminalRun& run, double left) {
    const double right = left + static_cast<double>(run.length) * kTerminalAdvance;
    const Color c = run.look.fg;
    if (run.look.underline || run.look.double_underline) {
        canvas.fill_rect(Rect{left, 17.0, right, 18.0}, c);
    }
    if (run.look.double_underline) {
        canvas.fill_rect(Rect{left, 19.0, right, 20.0}, c);
    }
    if (run.look.strike) {
        canvas.fill_rect(Rect{left, 10.0, right, 11.0}, c);
    }
    if (run.look.overline) {
        canvas.fill_rect(Rect{left, 1.0, right, 2.0}, c);
    }
}

// One row into its layer: grounds, text, then lines and combining marks over the text.
void draw_row(orvo_ui::Canvas& canvas, const orvo_ui::text_render::TextRenderer& text,
              const vt::ScreenRow& row, std::size_t columns, const std::vector<TerminalRun>& runs) {
    const std::u32string characters = row_characters(row, columns);
    const std::u32string_view all(characters);
    const Color ground = palette().background;
    for (const TerminalRun& run : runs) {
        if (run.look.bg != ground) {
            const double left = static_cast<double>(run.column) * kTerminalAdvance;
            canvas.fill_rect(
                Rect{left, 0.0, left + static_cast<double>(run.length) * kTerminalAdvance,
                     kTerminalLineHeight},
                run.look.bg);
        }
    }
    for (const TerminalRun& run : runs) {
        const double left = static_cast<double>(run.column) * kTerminalAdvance;
        if (run.look.fg != run.look.bg) {
            const orvo_ui::text_render::CellRun cells{all.substr(run.column, run.length),
                                                      Point{left, 0.0}};
            text.draw_cell_runs(canvas, std::span(&cells, 1), kTerminalTextSize,
                                kTerminalLineHeight, kTerminalAdvance, run.look.fg,
                                orvo_ui::text_render::CellStyle{run.look.bold, run.look.italic});
        }
        draw_decorations(canvas, run, left);
    }
    // Combining marks are drawn on their base cell, in the base's colour.
    for (const vt::CombiningMark& mark : row.marks) {
        if (mark.column >= columns) {
            continue;
        }
        const auto at = std::find_if(runs.begin(), runs.end(), [&](const TerminalRun& r) {
            return mark.column >= r.column && mark.column < r.column + r.length;
        });
        if (at == runs.end() || at->look.fg == at->look.bg) {
            continue;
        }
        const char32_t glyph[1] = {mark.mark};
        const orvo_ui::text_render::CellRun cells{
            std::u32string_view(glyph, 1),
            Point{static_cast<double>(mark.column) * kTerminalAdvance, 0.0}};
        text.draw_cell_runs(canvas, std::span(&cells, 1), kTerminalTextSize, kTerminalLineHeight,
                            kTerminalAdvance, at->look.fg,
                            orvo_ui::text_render::CellStyle{at->look.bold, at->look.italic});
    }
}

}  // namespace

ssh::TerminalSize terminal_grid(Rect area) {
    return {fitting(area.width(), kTerminalAdvance), fitting(area.height(), kTerminalLineHeight)};
}

Color terminal_color(vt::Color color, bool foreground) {
    switch (color.kind()) {
        case vt::Color::Kind::Palette:
            if (color.index() < 16) {
                return palette().colors[color.index()];
            } else {
                const vt::Rgb rgb = vt::xterm_palette_rgb(color.index());
                return Color{rgb.r, rgb.g, rgb.b, 255};
            }
        case vt::Color::Kind::Rgb: {
            const vt::Rgb rgb = color.rgb();
            return Color{rgb.r, rgb.g, rgb.b, 255};
        }
        case vt::Color::Kind::Default:
            break;
    }
    return foreground ? palette().foreground : palette().background;
}

CellLook cell_look(const vt::ScreenCell& cell, bool reverse_video, bool selected) {
    namespace attr = vt::attr;
    CellLook look;
    look.fg = terminal_color(cell.fg, true);
    look.bg = terminal_color(cell.bg, false);
    if (((cell.attrs & attr::kReverse) != 0) != reverse_video) {
        std::swap(look.fg, look.bg);
    }
    if ((cell.attrs & attr::kDim) != 0) {
        look.fg = look.fg.mix(look.bg, kDimMix);
    }
    if (selected) {
        look.bg = look.bg.mix(kSelectionTint, kSelectionMix);
    }
    if ((cell.attrs & attr::kInvisible) != 0) {
        look.fg = look.bg;  // equal colours draw no text
    }
    look.bold = (cell.attrs & attr::kBold) != 0;
    look.italic = (cell.attrs & attr::kItalic) != 0;
    look.underline = (cell.attrs & attr::kUnderline) != 0;
    look.double_underline = (cell.attrs & attr::kDoubleUnderline) != 0;
    look.strike = (cell.attrs & attr::kStrike) != 0;
    look.overline = (cell.attrs & attr::kOverline) != 0;
    return look;
}

std::optional<ColumnSpan> selected_columns(const std::optional<vt::SelectionRange>& selection,
                                           std::int64_t line, std::size_t columns) {
    if (!selection) {
        return std::nullopt;
    }
    const vt::CellPoint& start = std::min(selection->start, selection->end);
    const vt::CellPoint& end = std::max(selection->start, selection->end);
    if (line < start.line || line > end.line) {
        return std::nullopt;
    }
    const std::size_t first = line == start.line ? std::min(start.column, columns) : 0;
    const std::size_t last = line == end.line ? std::min(end.column + 1, columns) : columns;
    if (first >= last) {
        return std::nullopt;
    }
    return ColumnSpan{first, last};
}

std::vector<TerminalRun> row_runs(const vt::ScreenRow& row, std::size_t columns, bool reverse_video,
                                  std::optional<ColumnSpan> selected) {
    std::vector<TerminalRun> runs;
    std::size_t c = 0;
    while (c < columns) {
        const vt::ScreenCell cell = row.at(c);
        // A wide character's second cell shares its first cell's look (and selection).
        const bool is_selected = selected && c >= selected->first && c < selected->second;
        const CellLook look = cell_look(cell, reverse_video, is_selected);
        const std::size_t span = cell.width == 2 && c + 1 < columns ? 2 : 1;
        if (!runs.empty() && runs.back().look == look &&
            runs.back().column + runs.back().length == c) {
            runs.back().length += span;
        } else {
            runs.push_back({c, span, look});
        }
        c += span;
    }
    return runs;
}

Rect cursor_rect(const vt::CursorState& cursor, Point origin, bool wide) {
    const double left = origin.x + static_cast<double>(cursor.column) * kTerminalAdvance;
    const double top = origin.y + static_cast<double>(cursor.row) * kTerminalLineHeight;
    const double width = wide ? 2 * kCursorWidth : kCursorWidth;
    switch (cursor.shape) {
        case vt::CursorShape::Underline:
            return Rect{left, top + kCursorHeight - kCursorLine, left + width, top + kCursorHeight};
        case vt::CursorShape::Bar:
            return Rect{left, top, left + kCursorLine, top + kCursorHeight};
        case vt::CursorShape::Block:
            break;
    }
    return Rect::from_xywh(left, top, width, kCursorHeight);
}

void TerminalRowCache::draw_for(std::uint64_t owner) {
    if (owner_ != owner) {
        rows_.clear();
        owner_ = owner;
    }
}

void TerminalRowCache::begin_frame() {
    ++frame_;
    drawn_ = 0;
    // Layers not used by the previous frame belong to rows that are gone or changed.
    std::erase_if(rows_, [&](const auto& entry) { return entry.second.frame + 1 < frame_; });
}

orvo_ui::Layer* TerminalRowCache::find(const Key& key) {
    const auto it = rows_.find(key.version);
    if (it == rows_.end() || it->second.key != key) {
        return nullptr;
    }
    it->second.frame = frame_;
    return &it->second.layer;
}

orvo_ui::Layer& TerminalRowCache::store(const Key& key, orvo_ui::Layer layer) {
    ++drawn_;
    Entry& entry = rows_[key.version];
    entry = Entry{key, std::move(layer), frame_};
    return entry.layer;
}

// While the view looks back, a thin bar at the right edge shows where in the history it is.
void paint_scroll_thumb(orvo_ui::Canvas& canvas, const vt::Terminal& terminal, Rect area,
                        const TerminalViewState& view) {
    const std::optional<ScrollThumb> thumb = scroll_thumb(view, terminal);
    if (view.scroll == 0 || !thumb) {
        return;
    }
    const double track = area.height() - 2 * kScrollBarInset;
    const double top = area.top + kScrollBarInset + thumb->top * track;
    const double height = std::max(thumb->height * track, kScrollBarMinLength);
    canvas.fill_rounded_rect(Rect::from_xywh(area.right - kScrollBarInset - kScrollBarWidth,
                                             std::min(top, area.bottom - kScrollBarInset - height),
                                             kScrollBarWidth, height),
                             kScrollBarWidth / 2,
                             palette().foreground.with_alpha(kScrollBarOpacity));
}

void paint_terminal(orvo_ui::Canvas& canvas, const orvo_ui::text_render::TextRenderer& text,
                    const vt::Terminal& terminal, Rect area, const TerminalViewState& view,
                    TerminalRowCache& cache) {
    const Point origin{area.left + kTerminalInset, area.top + kTerminalInset};
    const std::size_t columns = terminal.columns();
    const bool reverse_video = terminal.modes().reverse_video;
    const double scale = orvo_ui::device_scale(canvas);
    const Color ground = reverse_video ? palette().foreground : palette().background;
    cache.begin_frame();
    orvo_ui::with_saved(canvas, [&] {
        canvas.clip(area);
        canvas.fill_rect(area, ground);
        const double width = static_cast<double>(columns) * kTerminalAdvance;
        for (std::size_t r = 0; r < terminal.row_count(); ++r) {
            const Point top_left{origin.x, origin.y + static_cast<double>(r) * kTerminalLineHeight};
            if (top_left.y >= area.bottom) {
                break;
            }
            // Looking back, the top rows come from the history (negative lines).
            const std::int64_t line =
                static_cast<std::int64_t>(r) - static_cast<std::int64_t>(view.scroll);
            const std::optional<vt::ScreenRow> history =
                line < 0
                    ? std::optional(terminal.scrollback_row(static_cast<std::size_t>(-line - 1)))
                    : std::nullopt;
            const vt::ScreenRow& row =
                history ? *history : terminal.row(static_cast<std::size_t>(line));
            const TerminalRowCache::Key key{row.version, columns,
                                            selected_columns(view.selection, line, columns),
                                            reverse_video, scale};
            orvo_ui::Layer* layer = cache.find(key);
            if (layer == nullptr) {
                const auto runs = row_runs(row, columns, reverse_video, key.selected);
                layer =
                    &cache.store(key, orvo_ui::Layer(width, kTerminalLineHeight, scale, ground));
                layer->paint([&](orvo_ui::Canvas& c) { draw_row(c, text, row, columns, runs); });
            }
            layer->draw_on(canvas, top_left);
        }
        paint_scroll_thumb(canvas, terminal, area, view);
        vt::CursorState cursor = terminal.cursor();
        const bool wide = cursor.row < terminal.row_count() &&
                          terminal.row(cursor.row).at(cursor.column).width == 2;
        cursor.row += view.scroll;  // below the view while looking far back
        if (cursor.visible && cursor.row < terminal.row_count()) {
            canvas.fill_rect(cursor_rect(cursor, origin, wide),
                             (reverse_video ? palette().background : palette().foreground)
                                 .with_alpha(kCursorOpacity));
        }
    });
}

}  // namespace remote
