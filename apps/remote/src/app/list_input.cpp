// The list's keyboard and wheel: moving the selection, scrolling and clearing the search.

#include <cmath>
#include <limits>

#include "app/list_layout.hpp"
#include "app/list_model.hpp"
#include "app/remote_app.hpp"

namespace remote {

void RemoteApp::move_selection(int step) {
    const auto visible = visible_profiles();
    chrome.needs_redraw = true;
    if (visible.empty()) {
        return;
    }
    // A selection the search hides counts as position 0.
    std::size_t position = position_in(visible, model.selected).value_or(0);
    const std::size_t last = visible.size() - 1;
    if (step < 0) {
        position = position > 0 ? position - 1 : 0;
    } else {
        position = std::min(position + 1, last);
    }
    model.selected = visible[position]->id;
    reveal_list_row(position, visible.size());
}

void RemoteApp::follow_search() {
    const auto visible = visible_profiles();
    if (position_in(visible, model.selected)) {
        return;
    }
    // Enter must never act on a row the search hides: the first match takes the selection.
    model.selected = visible.empty() ? std::nullopt : std::optional<Uuid>(visible.front()->id);
    chrome.list_scroll = 0.0;
}

std::optional<Uuid> RemoteApp::shown_selection() const {
    if (position_in(visible_profiles(), model.selected)) {
        return model.selected;
    }
    return std::nullopt;
}

void RemoteApp::reveal_list_row(std::size_t position, std::size_t count) {
    const RowGeometry rows =
        row_geometry(chrome.list_metrics, chrome.compact_rows, chrome.bounds.height());
    chrome.list_scroll_max = list_scroll_max(rows, count);
    chrome.list_scroll =
        scroll_into_view(chrome.list_scroll, position, rows, chrome.list_scroll_max);
    chrome.needs_redraw = true;
}

void RemoteApp::scroll_list(const orvo_ui::WheelEvent& wheel) {
    const double delta = wheel.unit == orvo_ui::WheelEvent::Unit::Lines
                             ? wheel.dy * -48.0
                             : -wheel.dy / (wheel.scale > 0 ? wheel.scale : 1.0);
    if (!std::isfinite(delta)) {
        return;
    }
    const double next = clamp_scroll(chrome.list_scroll + delta, chrome.list_scroll_max);
    if (std::abs(next - chrome.list_scroll) > std::numeric_limits<double>::epsilon()) {
        chrome.list_scroll = next;
        chrome.needs_redraw = true;
    }
}

void RemoteApp::clear_search() {
    model.search_text.clear();
    release_focus();
    mirror_texts_into_inputs();
}

}  // namespace remote
