// The application object's core: construction, the text fields' widgets, lookups and the glue
// to the session manager.

#include "app/remote_app.hpp"

#include <cstdlib>
#include <utility>

#include "app/accessibility.hpp"
#include "app/list_model.hpp"
#include "app/paint_kit.hpp"
#include "app/session_view.hpp"
#include "app/terminal_input.hpp"
#include "app/terminal_paint.hpp"

namespace remote {
namespace {

using orvo_ui::widget::text_input::TextInput;

std::string_view placeholder(FieldId field) {
    switch (field) {
        case FieldId::Search:
            return "Search machines…  ( / )";
        case FieldId::Name:
            return "My machine";
        case FieldId::Host:
            return "hostname or IP";
        case FieldId::Port:
            return "Port";
        case FieldId::User:
            return "username";
        case FieldId::Group:
            return "group (optional)";
    }
    return "";
}

}  // namespace

RemoteApp::RemoteApp(std::vector<ConnectionProfile> initial_profiles,
                     std::vector<DeviceEntry> initial_devices, Clock::time_point now) {
    for (FieldId field : kAllFields) {
        input(field) = TextInput::local().with_placeholder(std::string(placeholder(field)));
    }
    model.profiles = std::move(initial_profiles);
    model.devices = std::move(initial_devices);
    chrome.last_frame_at = now;
    const auto visible = visible_profiles();
    if (!visible.empty()) {
        model.selected = visible.front()->id;
    }
    mirror_texts_into_inputs();
}

TextInput& RemoteApp::input(FieldId field) {
    return chrome.inputs[static_cast<std::size_t>(field)];
}

std::string& RemoteApp::model_text(FieldId field) {
    return const_cast<std::string&>(std::as_const(*this).model_text(field));
}

const std::string& RemoteApp::model_text(FieldId field) const {
    switch (field) {
        case FieldId::Search:
            return model.search_text;
        case FieldId::Name:
            return model.form.name;
        case FieldId::Host:
            return model.form.host;
        case FieldId::Port:
            return model.form.port;
        case FieldId::User:
            return model.form.user;
        case FieldId::Group:
            return model.form.group;
    }
    std::abort();
}

void RemoteApp::mirror_texts_into_inputs() {
    for (FieldId field : kAllFields) {
        if (model.focused_field == field) {
            continue;
        }
        if (input(field).text() != model_text(field)) {
            input(field).set_text(model_text(field));
        }
    }
}

const ConnectionProfile* RemoteApp::find_profile(const Uuid& id) const {
    for (const auto& p : model.profiles) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

orvo_ui::a11y::AccessNode RemoteApp::accessibility_tree() {
    return build_access_tree(*this);
}

std::vector<orvo_ui::widget::SemanticActionBinding> RemoteApp::semantic_action_bindings() {
    return orvo_ui::widget::semantic_action_bindings(build_access_tree(*this));
}

bool RemoteApp::accessibility_action(std::string_view target, const orvo_ui::a11y::Action& action) {
    return perform_access_action(*this, target, action);
}

std::vector<const ConnectionProfile*> RemoteApp::visible_profiles() const {
    return visible_list(model.profiles, model.search_text);
}

std::optional<SessionStatus> RemoteApp::session_status() const {
    return slot_status(slot.live);
}

std::string RemoteApp::session_title() const {
    const vt::Terminal* terminal = ssh_terminal(slot.live);
    return terminal != nullptr ? std::string(terminal->title()) : std::string();
}

orvo_ui::Rect RemoteApp::session_surface_area() const {
    const orvo_ui::Rect b = chrome.bounds;
    const double left =
        paint_kit::content_left(b, chrome.nav.narrow, nav_pane_open() ? 1.0 : 0.0, slot.fullscreen);
    const double top = slot.fullscreen ? b.top : std::min(b.bottom, b.top + kSessionHeaderHeight);
    return orvo_ui::Rect{left, top, b.right, b.bottom};
}

SessionFields RemoteApp::session_fields() {
    return SessionFields{slot.live,         slot.target,       slot.generation,
                         slot.next_serial,  slot.remote_frame, slot.device_effects,
                         slot.surface_rect, slot.button_mask,  slot.fullscreen,
                         model.profiles};
}

void RemoteApp::start_session(const Uuid& id) {
    release_session_input();  // before the session it was held on goes
    // The pseudo-terminal starts as large as the grid the session view will have room for; an
    // application not laid out in a window yet starts at the usual 80 × 24.
    const orvo_ui::Rect area = session_surface_area();
    const ssh::TerminalSize size =
        area.width() > 0 && area.height() > 0
            ? terminal_grid(area)
            : ssh::TerminalSize{ssh::kTerminalColumns, ssh::kTerminalRows};
    if (remote::start_session(session_fields(), id, size)) {
        show_view(AppView{AppView::Session{id}});
    }
}

void RemoteApp::end_session() {
    remote::end_session(session_fields());
    // A session ending in the background leaves the form or the list the user works in alone.
    if (model.view.is<AppView::Session>()) {
        show_view(AppView{AppView::List{}});
    }
}

void RemoteApp::poll_live_session() {
    if (poll_session(session_fields(), Clock::now() + kSessionBudget)) {
        chrome.needs_redraw = true;
    }
    if (LiveSession::Ssh* ssh = ssh_slot(slot.live);
        ssh != nullptr && ssh->terminal && follow_output(ssh->view, *ssh->terminal)) {
        chrome.needs_redraw = true;
    }
}

std::vector<int> RemoteApp::event_fds() const {
    return session_event_fds(slot.live);
}

void RemoteApp::service_events() {
    poll_live_session();
}

std::vector<DeviceEffect> RemoteApp::take_device_effects() {
    std::vector<DeviceEffect> out(std::make_move_iterator(slot.device_effects.begin()),
                                  std::make_move_iterator(slot.device_effects.end()));
    slot.device_effects.clear();
    return out;
}

void RemoteApp::deliver_stream_event(DeviceStreamEvent event) {
    if (handle_device_event(slot.live, std::move(event))) {
        chrome.needs_redraw = true;
    }
}

}  // namespace remote
