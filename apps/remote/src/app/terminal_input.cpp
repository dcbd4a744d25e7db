#include "app/terminal_input.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vt/key_encoding.hpp"
#include "vt/report_encoding.hpp"

namespace remote {
namespace {

using orvo_ui::KeyEvent;
using orvo_ui::NamedKey;
using orvo_ui::PointerButton;

TerminalResponse send(std::string bytes) {
    TerminalResponse response;
    response.to_program = std::move(bytes);
    return response;
}

TerminalResponse redraw_if(bool changed) {
    TerminalResponse response;
    response.redraw = changed;
    return response;
}

std::size_t clamp_index(double value, std::size_t count) {
    if (count == 0 || !(value > 0.0)) {
        return 0;
    }
    return std::min(static_cast<std::size_t>(value), count - 1);
}

std::size_t history_limit(const vt::Terminal& terminal) {
    return terminal.modes().alternate_screen ? 0 : terminal.scrollback_size();
}

bool tracking(const vt::Terminal& terminal) {
    return terminal.modes().mouse != vt::MouseTracking::Off;
}

std::optional<vt::MouseButton> report_button(PointerButton button) {
    switch (button) {
        case PointerButton::Left:
            return vt::MouseButton::Left;
        case PointerButton::Middle:
            return vt::MouseButton::Middle;
        case PointerButton::Right:
            return vt::MouseButton::Right;
        case PointerButton::Other:
            break;
    }
    return std::nullopt;
}

// The history cell under a point: the screen cell moved up by the rows the view looks back.
vt::CellPoint history_cell_at(const TerminalViewState& view, const TerminalGrid& grid,
                              const vt::Terminal& terminal, orvo_ui::Point position) {
    const vt::CellPoint cell = screen_cell_at(grid, terminal, position);
    return {view_line(view, static_cast<std::size_t>(cell.line)), cell.column};
}

vt::SelectionRange unit_range(const vt::Terminal& terminal, vt::CellPoint at, SelectUnit unit) {
    switch (unit) {
        case SelectUnit::Word:
            return vt::word_at(terminal, at);
        case SelectUnit::Line:
            return vt::line_at(terminal, at);
        case SelectUnit::Cell:
            break;
    }
    return {at, at};
}

// The selection a drag from the anchor to `to` makes: both ends' units and everything between.
vt::SelectionRange drag_range(const vt::Terminal& terminal, const TerminalViewState::Drag& drag,
                              vt::CellPoint to) {
    const vt::SelectionRange a = unit_range(terminal, drag.anchor, drag.unit);
    const vt::SelectionRange b = unit_range(terminal, to, drag.unit);
    return {std::min(a.start, b.start), std::max(a.end, b.end)};
}

int count_click(TerminalViewState& view, vt::CellPoint at, std::chrono::milliseconds now) {
    int count = 1;
    if (view.last_click && view.last_click->at == at &&
        now - view.last_click->time < kMultiClickInterval && now >= view.last_click->time) {
        count = view.last_click->count % 3 + 1;
    }
    view.last_click = TerminalViewState::Click{at, now, count};
    return count;
}

TerminalResponse start_selection(TerminalViewState& view, const vt::Terminal& terminal,
                                 vt::CellPoint at, std::chrono::milliseconds now) {
    const int count = count_click(view, at, now);
    const SelectUnit unit = count == 1   ? SelectUnit::Cell
                            : count == 2 ? SelectUnit::Word
                                         : SelectUnit::Line;
    view.drag = TerminalViewState::Drag{at, unit};
    const bool had = view.selection.has_value();
    if (unit == SelectUnit::Cell) {
        // A plain click clears; only moving off the cell selects.
        view.selection.reset();
    } else {
        view.selection = unit_range(terminal, at, unit);
    }
    return redraw_if(had || view.selection.has_value());
}

void publish_selection(const TerminalViewState& view, const vt::Terminal& terminal,
                       orvo_ui::widget::clipboard::Clipboard& clipboard) {
    if (view.selection) {
        clipboard.set_primary_text(
            vt::selection_text(terminal, view.selection->start, view.selection->end));
    }
}

TerminalResponse report_pointer(TerminalViewState& view, const vt::Terminal& terminal,
                                const TerminalGrid& grid, const orvo_ui::PointerButtonEvent& event,
                                vt::MouseButton button) {
    const vt::CellPoint cell = screen_cell_at(grid, terminal, event.position);
    const vt::MouseReport report{
        .action = event.pressed ? vt::MouseAction::Press : vt::MouseAction::Release,
        .button = button,
        .column = cell.column,
        .row = static_cast<std::size_t>(cell.line),
        .modifiers = event.modifiers,
    };
    if (event.pressed) {
        view.reported = button;
    } else if (view.reported == button) {
        view.reported.reset();
    }
    return send(vt::encode_mouse(report, terminal.modes()));
}

TerminalResponse scroll_history(TerminalViewState& view, const vt::Terminal& terminal,
                                std::int64_t rows) {
    const std::size_t limit = history_limit(terminal);
    const std::int64_t wanted = static_cast<std::int64_t>(view.scroll) + rows;
    const std::size_t next = static_cast<std::size_t>(
        std::clamp<std::int64_t>(wanted, 0, static_cast<std::int64_t>(limit)));
    const bool moved = next != view.scroll;
    view.scroll = next;
    return redraw_if(moved);
}

// Whole wheel notches in this event, keeping the fraction for the next one; positive turns the
// wheel away from the user (towards older rows).
int take_notches(TerminalViewState& view, const orvo_ui::WheelEvent& wheel) {
    constexpr double kPixelsPerNotch =
        120.0 / 8.0 * 2.0;  // a touchpad's 30 pixels feel like a notch
    const double delta = wheel.unit == orvo_ui::WheelEvent::Unit::Lines
                             ? wheel.dy
                             : wheel.dy / std::max(wheel.scale, 0.01) / kPixelsPerNotch;
    if (!std::isfinite(delta)) {
        return 0;
    }
    const double total = std::clamp(view.wheel_rest + delta, -1000.0, 1000.0);
    const double whole = std::trunc(total);
    view.wheel_rest = total - whole;
    return static_cast<int>(whole);
}

bool ctrl_shift(const KeyEvent& key, char letter) {
    if (!key.modifiers.ctrl || !key.modifiers.shift || key.modifiers.alt ||
        key.key != NamedKey::None || key.character.size() != 1) {
        return false;
    }
    const char c = key.character[0];
    return c == letter || c == letter - 'a' + 'A';
}

}  // namespace

vt::CellPoint screen_cell_at(const TerminalGrid& grid, const vt::Terminal& terminal,
                             orvo_ui::Point position) {
    const double x = (position.x - grid.origin.x) / std::max(grid.advance, 0.01);
    const double y = (position.y - grid.origin.y) / std::max(grid.line_height, 0.01);
    return {static_cast<std::int64_t>(clamp_index(y, terminal.row_count())),
            clamp_index(x, terminal.columns())};
}

std::int64_t view_line(const TerminalViewState& view, std::size_t row) {
    return static_cast<std::int64_t>(row) - static_cast<std::int64_t>(view.scroll);
}

bool is_selected(const TerminalViewState& view, vt::CellPoint cell) {
    return view.selection && view.selection->start <= cell && cell <= view.selection->end;
}

bool follow_output(TerminalViewState& view, const vt::Terminal& terminal) {
    const std::uint64_t now = terminal.scrolled_out();
    const std::uint64_t growth = now >= view.scrolled_out ? now - view.scrolled_out : 0;
    view.scrolled_out = now;
    const std::size_t before = view.scroll;
    if (view.scroll > 0) {
        // Keep looking at the same rows while new ones push them further back.
        view.scroll = static_cast<std::size_t>(
            std::min<std::uint64_t>(view.scroll + growth, history_limit(terminal)));
    }
    bool changed = view.scroll != before;
    const auto shift = static_cast<std::int64_t>(std::min<std::uint64_t>(growth, 1u << 30));
    if (view.drag) {
        view.drag->anchor.line -= shift;
    }
    if (shift > 0) {
        view.last_click.reset();
    }
    if (view.selection) {
        view.selection->start.line -= shift;
        view.selection->end.line -= shift;
        // Rows that left the history (or were cleared from it) take the selection with them.
        if (view.selection->start.line < -static_cast<std::int64_t>(terminal.scrollback_size())) {
            view.selection.reset();
            view.drag.reset();
        }
        changed = changed || shift > 0 || !view.selection;
    }
    return changed;
}

void return_to_bottom(TerminalViewState& view) {
    view.scroll = 0;
    view.wheel_rest = 0.0;
}

std::optional<ScrollThumb> scroll_thumb(const TerminalViewState& view,
                                        const vt::Terminal& terminal) {
    const std::size_t history = history_limit(terminal);
    if (history == 0) {
        return std::nullopt;
    }
    const auto total = static_cast<double>(history + terminal.row_count());
    const double height = static_cast<double>(terminal.row_count()) / total;
    const double top = static_cast<double>(history - std::min(view.scroll, history)) / total;
    return ScrollThumb{top, height};
}

TerminalResponse terminal_pointer_button(TerminalViewState& view, const vt::Terminal& terminal,
                                         const TerminalGrid& grid,
                                         const orvo_ui::PointerButtonEvent& button,
                                         orvo_ui::widget::clipboard::Clipboard& clipboard,
                                         std::chrono::milliseconds now) {
    const std::optional<vt::MouseButton> reported = report_button(button.button);
    // Shift keeps the pointer with the view even while the program tracks the mouse; a release
    // whose press went to the program goes there too.
    const bool to_program =
        reported && ((tracking(terminal) && !button.modifiers.shift && !view.drag) ||
                     (!button.pressed && view.reported == reported));
    if (to_program) {
        return report_pointer(view, terminal, grid, button, *reported);
    }
    if (button.button == PointerButton::Middle) {
        return button.pressed ? TerminalResponse{}
                              : terminal_paste(terminal, clipboard.primary_text());
    }
    if (button.button != PointerButton::Left) {
        return {};
    }
    const vt::CellPoint at = history_cell_at(view, grid, terminal, button.position);
    if (button.pressed) {
        return start_selection(view, terminal, at, now);
    }
    if (!view.drag) {
        return {};
    }
    view.drag.reset();
    publish_selection(view, terminal, clipboard);
    return {};
}

TerminalResponse terminal_pointer_moved(TerminalViewState& view, const vt::Terminal& terminal,
                                        const TerminalGrid& grid, orvo_ui::Point position) {
    if (view.drag) {
        const vt::CellPoint to = history_cell_at(view, grid, terminal, position);
        if (view.drag->unit == SelectUnit::Cell && to == view.drag->anchor && !view.selection) {
            return {};
        }
        const vt::SelectionRange range = drag_range(terminal, *view.drag, to);
        const bool changed = view.selection != range;
        view.selection = range;
        return redraw_if(changed);
    }
    if (!tracking(terminal)) {
        return {};
    }
    const vt::CellPoint cell = screen_cell_at(grid, terminal, position);
    const vt::MouseReport report{
        .action = vt::MouseAction::Motion,
        .button = view.reported.value_or(vt::MouseButton::None),
        .column = cell.column,
        .row = static_cast<std::size_t>(cell.line),
        .modifiers = {},
    };
    return send(vt::encode_mouse(report, terminal.modes()));
}

TerminalResponse terminal_wheel(TerminalViewState& view, const vt::Terminal& terminal,
                                const TerminalGrid& grid, const orvo_ui::WheelEvent& wheel) {
    const int notches = take_notches(view, wheel);
    if (notches == 0) {
        return {};
    }
    const vt::Modes modes = terminal.modes();
    if (tracking(terminal) && !wheel.modifiers.shift) {
        TerminalResponse response;
        const vt::CellPoint cell = screen_cell_at(grid, terminal, wheel.position);
        const vt::MouseReport report{
            .action = notches > 0 ? vt::MouseAction::WheelUp : vt::MouseAction::WheelDown,
            .button = vt::MouseButton::None,
            .column = cell.column,
            .row = static_cast<std::size_t>(cell.line),
            .modifiers = wheel.modifiers,
        };
        for (int i = 0; i < std::abs(notches); ++i) {
            response.to_program += vt::encode_mouse(report, modes);
        }
        return response;
    }
    if (modes.alternate_screen) {
        // Full-screen programs without mouse tracking (a pager) scroll by arrow keys.
        KeyEvent arrow;
        arrow.key = notches > 0 ? NamedKey::ArrowUp : NamedKey::ArrowDown;
        const std::string bytes =
            vt::encode_key(arrow, vt::KeyModes{modes.application_cursor, modes.application_keypad});
        TerminalResponse response;
        for (std::size_t i = 0; i < kWheelRows * static_cast<std::size_t>(std::abs(notches)); ++i) {
            response.to_program += bytes;
        }
        return response;
    }
    return scroll_history(
        view, terminal, static_cast<std::int64_t>(notches) * static_cast<std::int64_t>(kWheelRows));
}

std::optional<TerminalResponse> terminal_key(TerminalViewState& view, const vt::Terminal& terminal,
                                             const KeyEvent& key,
                                             orvo_ui::widget::clipboard::Clipboard& clipboard) {
    const orvo_ui::Modifiers only_shift{.shift = true};
    if ((key.key == NamedKey::PageUp || key.key == NamedKey::PageDown) &&
        key.modifiers == only_shift) {
        if (!key.pressed) {
            return TerminalResponse{};
        }
        const auto page = static_cast<std::int64_t>(std::max<std::size_t>(terminal.row_count(), 1));
        return scroll_history(view, terminal, key.key == NamedKey::PageUp ? page : -page);
    }
    if (ctrl_shift(key, 'c')) {
        if (key.pressed && view.selection) {
            clipboard.set_text(
                vt::selection_text(terminal, view.selection->start, view.selection->end));
        }
        return TerminalResponse{};
    }
    if (ctrl_shift(key, 'v')) {
        return key.pressed ? terminal_paste(terminal, clipboard.text()) : TerminalResponse{};
    }
    return std::nullopt;
}

TerminalResponse terminal_paste(const vt::Terminal& terminal, std::string_view text) {
    if (text.size() > kMaxPasteBytes) {
        TerminalResponse refused;
        refused.refusal = std::string(kPasteTooLarge);
        return refused;
    }
    return send(vt::encode_paste(text, terminal.modes()));
}

TerminalResponse terminal_focus(const vt::Terminal& terminal, bool focused) {
    return send(vt::encode_focus(focused, terminal.modes()));
}

}  // namespace remote
