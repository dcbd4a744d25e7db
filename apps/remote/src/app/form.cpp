// The connection form: opening it, kind and device choices, and saving.

#include <algorithm>

#include "app/list_model.hpp"
#include "app/remote_app.hpp"
#include "profile/text.hpp"

namespace remote {
namespace {

std::string_view host_placeholder(ConnectionKind kind) {
    return kind == ConnectionKind::Orvo ? "certified Orvo endpoint id" : "hostname or IP";
}

}  // namespace

void RemoteApp::reload_form_inputs() {
    input(FieldId::Host).set_placeholder(std::string(host_placeholder(model.form.kind)));
    // The focused field too, so that it never shows a text the model no longer holds (a kind
    // change empties or fills the port); an unchanged text keeps its caret.
    for (FieldId field : kAllFields) {
        if (field == FieldId::Search)
            continue;
        if (model.focused_field == field && input(field).text() == model_text(field))
            continue;
        input(field).set_text(model_text(field));
        input(field).set_cursor_pos(model_text(field).size());
    }
}

void RemoteApp::open_new_form() {
    close_pane_if_narrow_and_open();
    model.form = FormState{};
    open_form(FormMode::new_profile());
}

void RemoteApp::open_edit_form(const Uuid& id) {
    const ConnectionProfile* p = find_profile(id);
    if (p == nullptr)
        return;
    model.form = FormState{.name = p->name,
                           .host = p->host,
                           .port = std::to_string(p->port),
                           .user = p->user,
                           .group = p->group,
                           .kind = p->kind,
                           .auth = p->auth};
    open_form(FormMode::editing(id));
}

void RemoteApp::open_form(FormMode mode) {
    // Focus leaves the old form first: leaving a field marks it touched, which must not carry
    // over to the form being opened.
    show_view(AppView{AppView::Form{mode}});
    model.touch = FormTouch{};
    reload_form_inputs();
    chrome.form_scroll = 0.0;
    focus(FieldId::Name);
}

void RemoteApp::set_kind(ConnectionKind kind) {
    model.form = with_kind(std::move(model.form), kind);
    reload_form_inputs();
}

void RemoteApp::pick_device(std::size_t index) {
    if (index >= model.devices.size()) {
        return;
    }
    model.form = with_device(std::move(model.form), model.devices[index]);
    release_focus();
    reload_form_inputs();
    focus(FieldId::Name);
}

void RemoteApp::save_form() {
    if (!validate_form(model.form).empty()) {
        model.touch.submit_attempted = true;
        if (const auto target = field_to_mend(model.form)) {
            focus(*target);
        }
        return;
    }
    const auto* mode = std::get_if<AppView::Form>(&model.view.value);
    const Uuid id = (mode && mode->mode.edit) ? *mode->mode.edit : Uuid::random_v4();
    ConnectionProfile profile = profile_from_form(model.form, id);
    bool replaced = false;
    for (auto& existing : model.profiles) {
        if (existing.id == id) {
            profile.favorite = existing.favorite;
            profile.presence = existing.presence;
            profile.last_used = existing.last_used;
            existing = profile;
            replaced = true;
        }
    }
    if (!replaced) {
        model.profiles.push_back(profile);
    }
    dispatch_action(upsert_from_profile(profile));
    model.selected = id;
    // The saved row is shown: a search that hides it is cleared, and the next frame scrolls to it.
    if (!position_in(visible_profiles(), id)) {
        model.search_text.clear();
    }
    chrome.reveal_selection = true;
    show_view(AppView{AppView::List{}});
}

}  // namespace remote
