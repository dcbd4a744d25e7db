// The list's keyboard and wheel: moving the selection, scrolling and clearing the search; and
// the form's wheel, which scrolls by the same rules.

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
    const RowGeometry rows = row_geometry(chrome.list_metrics, chrome.compact_rows,
                                          chrome.bounds.height(), chrome.bottom_room);
    chrome.list_scroll_max = list_scroll_max(rows, count);
    chrome.list_scroll =
        scroll_into_view(chrome.list_scroll, position, rows, chrome.list_scroll_max);
    chrome.needs_redraw = true;
}

void RemoteApp::scroll_list(const orvo_ui::WheelEvent& wheel) {
    scroll_by_wheel(chrome.list_scroll, chrome.list_scroll_max, wheel);
}

void RemoteApp::scroll_form(const orvo_ui::WheelEvent& wheel) {
    scroll_by_wheel(chrome.form_scroll, chrome.form_scroll_max, wheel);
}

void RemoteApp::scroll_by_wheel(double& scroll, double max, const orvo_ui::WheelEvent& wheel) {
    const auto delta = wheel_scroll_delta(wheel);
    if (!delta) {
        return;
    }
    const double next = clamp_scroll(scroll + *delta, max);
    if (std::abs(next - scroll) > std::numeric_limits<double>::epsilon()) {
        scroll = next;
        chrome.needs_redraw = true;
    }
}

void RemoteApp::clear_search() {
    model.search_text.clear();
    // A search that matched nothing left no selection: the whole list is back, so its first
    // row takes it, as at start.
    follow_search();
    release_focus();
    mirror_texts_into_inputs();
}

}  // namespace remote
