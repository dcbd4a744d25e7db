// Focus, the navigation pane, layout and the frame-request rules.

#include <cmath>

#include "app/remote_app.hpp"
#include "session/session_input.hpp"

namespace remote {

void RemoteApp::release_focus() {
    model.focused_choice.reset();
    if (!model.focused_field) {
        return;
    }
    const FieldId released = *model.focused_field;
    input(released).set_focused(false);
    if (model.view.is<AppView::Form>()) {
        if (released == FieldId::Name)
            model.touch.name = true;
        if (released == FieldId::Host)
            model.touch.host = true;
        if (released == FieldId::Port)
            model.touch.port = true;
    }
    model.focused_field.reset();
}

void RemoteApp::focus(FieldId field) {
    release_focus();
    model.focused_field = field;
    input(field).set_focused(true);
    // In the form the next frame scrolls the field into view, however focus got there.
    chrome.reveal_focus = model.view.is<AppView::Form>();
}

void RemoteApp::focus_choice(FormChoice choice) {
    release_focus();
    model.focused_choice = choice;
    chrome.reveal_focus = model.view.is<AppView::Form>();
}

bool RemoteApp::nav_pane_open() const {
    const auto& nav = chrome.nav;
    if (nav.nav_open) {
        return *nav.nav_open;
    }
    return !nav.narrow && nav.nav_wide_default;
}

void RemoteApp::close_pane_if_narrow_and_open() {
    if (chrome.nav.narrow && chrome.nav.nav_open == true) {
        chrome.nav.nav_open = false;
    }
}

void RemoteApp::show_view(AppView view) {
    release_session_input();
    release_focus();
    chrome.press.reset();
    slot.surface_rect.reset();
    slot.terminal_rect.reset();
    model.view = std::move(view);
    chrome.needs_redraw = true;
}

bool RemoteApp::session_takes_input() const {
    return model.view.is<AppView::Session>() && !model.confirmation;
}

void RemoteApp::release_session_input() {
    release_held_input(session_fields());
}

void RemoteApp::show_list() {
    close_pane_if_narrow_and_open();
    show_view(AppView{AppView::List{}});
}

void RemoteApp::set_reduce_motion(bool reduce) {
    chrome.nav.reduce_motion = reduce;
    if (reduce) {
        chrome.nav.nav_progress = nav_pane_open() ? 1.0 : 0.0;
    }
}

void RemoteApp::layout(const orvo_ui::Rect& node, orvo_ui::Point origin) {
    auto& nav = chrome.nav;
    chrome.bounds = node.translated(origin.x, origin.y);
    nav.narrow = chrome.bounds.width() < 720.0;
    if (nav.scene_nav) {
        nav.nav_open = *nav.scene_nav;
        nav.nav_progress = *nav.scene_nav ? 1.0 : 0.0;
        nav.scene_nav.reset();
    }
    if (!nav.nav_last_narrow) {
        nav.nav_last_narrow = nav.narrow;
        nav.nav_progress = nav_pane_open() ? 1.0 : 0.0;
    } else if (*nav.nav_last_narrow != nav.narrow) {
        nav.nav_open.reset();
        nav.nav_last_narrow = nav.narrow;
    }
}

bool RemoteApp::wants_animation_frames() const {
    const double target = nav_pane_open() ? 1.0 : 0.0;
    if (!chrome.nav.reduce_motion && std::abs(chrome.nav.nav_progress - target) >= 0.001) {
        return true;
    }
    // A live session wakes the window through its event descriptors instead: a silent one
    // costs nothing.
    // Until a resize has reached the server (at most an interval later), frames keep coming
    // so that the last size is sent.
    return chrome.tooltip.pending() || window_change_waiting(slot.live);
}

void RemoteApp::collect_damage(std::vector<orvo_ui::Rect>& damage) const {
    if (chrome.needs_redraw) {
        damage.push_back(chrome.bounds);
    }
}

}  // namespace remote
