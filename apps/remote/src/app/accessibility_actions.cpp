// Resolving the actions tools send back: first what the id names, then whether that node takes
// the action. Resolution only reads the state; nothing changes unless the action is accepted,
// and then only through the shell's own messages (or the two direct edits they lack).

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "app/accessibility.hpp"
#include "app/list_model.hpp"
#include "app/overloaded.hpp"
#include "app/remote_app.hpp"
#include "platform/ui.hpp"

namespace remote {
namespace {

using orvo_ui::a11y::Action;
using orvo_ui::a11y::ActionKind;

using Resolved = std::optional<AccessEffect>;

bool takes(const Action& action, std::initializer_list<ActionKind> kinds) {
    return std::find(kinds.begin(), kinds.end(), action.kind) != kinds.end();
}

// The text after `prefix`, when `id` starts with it.
std::optional<std::string_view> after(std::string_view id, std::string_view prefix) {
    if (!id.starts_with(prefix)) {
        return std::nullopt;
    }
    return id.substr(prefix.size());
}

// An unsigned decimal number, digits only.
std::optional<std::size_t> parse_index(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::size_t>(c - '0');
        if (value > (SIZE_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

// While a dialog is open only its two buttons answer, as only they answer the pointer.
Resolved dialog_action(std::string_view id, const Action& action) {
    if (action.kind != ActionKind::Activate) {
        return std::nullopt;
    }
    if (id == "remote.confirmation.cancel") {
        return ShellMessage{msg::CancelConfirmation{}};
    }
    if (id == "remote.confirmation.confirm") {
        return ShellMessage{msg::Confirm{}};
    }
    return std::nullopt;
}

Resolved field_action(std::string_view key, const Action& action) {
    const std::optional<FieldId> field = field_from_key(key);
    if (!field) {
        return std::nullopt;
    }
    if (takes(action, {ActionKind::Activate, ActionKind::Focus})) {
        return ShellMessage{msg::FocusField{*field}};
    }
    if (action.kind == ActionKind::SetValue) {
        return SetFieldText{*field, action.text};
    }
    return std::nullopt;
}

// Exact, case-sensitive names: a kind the protocol selector does not know selects SSH, its first
// option ("ssh" included); an unknown method means the password.
ConnectionKind kind_named(std::string_view name) {
    return kind_from_document_text(name).value_or(ConnectionKind::Ssh);
}

AuthMethod auth_named(std::string_view name) {
    return auth_from_identifier(name).value_or(AuthMethod::Password);
}

Resolved auth_action(const RemoteApp& app, std::string_view name, const Action& action) {
    if (!takes(action, {ActionKind::Activate, ActionKind::Toggle})) {
        return std::nullopt;
    }
    const AuthMethod method = auth_named(name);
    const auto allowed = allowed_auth_methods(app.model.form.kind);
    if (std::find(allowed.begin(), allowed.end(), method) == allowed.end()) {
        return std::nullopt;
    }
    return ShellMessage{msg::SetAuth{method}};
}

// An index past the end of the devices would pick nothing, so it is refused rather than
// reported as done.
Resolved device_action(const RemoteApp& app, std::size_t index, const Action& action) {
    if (!takes(action, {ActionKind::Activate, ActionKind::Focus}) ||
        index >= app.model.devices.size()) {
        return std::nullopt;
    }
    return ShellMessage{msg::PickDevice{index}};
}

// A row can be revealed only while the search shows it.
Resolved reveal_row(const RemoteApp& app, const Uuid& id) {
    const auto visible = app.visible_profiles();
    if (const auto position = position_in(visible, id)) {
        return RevealRow{id, *position, visible.size()};
    }
    return std::nullopt;
}

// "{uuid}:{verb}". Selecting, marking and editing a profile that is gone would do nothing, so
// they are refused; connecting and deleting one say so in the notice, as a click does.
Resolved connection_action(const RemoteApp& app, std::string_view rest, const Action& action) {
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<Uuid> id = Uuid::parse(rest.substr(0, colon));
    if (!id) {
        return std::nullopt;
    }
    const std::string_view verb = rest.substr(colon + 1);
    const bool exists = app.find_profile(*id) != nullptr;
    if (verb == "select") {
        if (action.kind == ActionKind::ScrollIntoView) {
            return reveal_row(app, *id);
        }
        if (exists && takes(action, {ActionKind::Activate, ActionKind::Focus})) {
            return ShellMessage{msg::Select{*id}};
        }
    } else if (verb == "favorite") {
        if (exists && takes(action, {ActionKind::Activate, ActionKind::Toggle})) {
            return ShellMessage{msg::ToggleFavorite{*id}};
        }
    } else if (action.kind == ActionKind::Activate) {
        if (verb == "edit" && exists) {
            return ShellMessage{msg::EditConnection{*id}};
        }
        if (verb == "connect") {
            return ShellMessage{msg::RequestConnect{*id}};
        }
        if (verb == "delete") {
            return ShellMessage{msg::RequestDelete{*id}};
        }
    }
    return std::nullopt;
}

// The buttons with fixed ids. Two are refused where they are not shown: saving outside the form
// (a form nobody sees would be saved as a new profile, even one that was being edited), and the
// navigation toggle in a wide window (it would hide the rail with no button to bring it back).
Resolved fixed_action(const RemoteApp& app, std::string_view id, const Action& action) {
    if (id == "remote.session.scale") {
        if (takes(action, {ActionKind::Activate, ActionKind::Toggle})) {
            return ShellMessage{msg::ToggleScale{}};
        }
        return std::nullopt;
    }
    if (action.kind != ActionKind::Activate) {
        return std::nullopt;
    }
    if (id == "remote.nav.toggle" && app.chrome.nav.narrow)
        return ShellMessage{msg::ToggleNavigation{}};
    if (id == "remote.nav.list")
        return ShellMessage{msg::ShowConnections{}};
    if (id == "remote.connection.new")
        return ShellMessage{msg::NewConnectionForm{}};
    if (id == "remote.form.cancel")
        return ShellMessage{msg::CancelForm{}};
    if (id == "remote.form.save" && app.model.view.is<AppView::Form>())
        return ShellMessage{msg::SaveForm{}};
    if (id == "remote.session.disconnect")
        return ShellMessage{msg::Disconnect{}};
    if (id == "remote.session.fullscreen")
        return ShellMessage{msg::ToggleFullscreen{}};
    return std::nullopt;
}

// The text becomes what pasting it would give (one line of valid UTF-8), so a tool cannot put
// into a field what the keyboard cannot.
void set_field_text(RemoteApp& app, const SetFieldText& edit) {
    const std::string line = orvo_ui::widget::line_edit::single_line(edit.text);
    const std::string text = edit.field == FieldId::Port ? port_digits(line) : line;
    app.model_text(edit.field) = text;
    auto& widget = app.input(edit.field);
    widget.set_text(text);
    widget.set_cursor_pos(text.size());
    app.handle(msg::FocusField{edit.field});
    if (edit.field == FieldId::Search) {
        const auto visible = app.visible_profiles();
        app.model.selected =
            visible.empty() ? std::nullopt : std::optional<Uuid>(visible.front()->id);
        app.chrome.list_scroll = 0.0;
    }
    app.chrome.needs_redraw = true;
}

}  // namespace

Resolved resolve_access_action(const RemoteApp& app, std::string_view id, const Action& action) {
    if (app.model.confirmation) {
        return dialog_action(id, action);
    }
    if (auto key = after(id, "remote.field:")) {
        return field_action(*key, action);
    }
    if (auto name = after(id, "remote.kind:")) {
        if (takes(action, {ActionKind::Activate, ActionKind::Toggle})) {
            return ShellMessage{msg::SetKind{kind_named(*name)}};
        }
        return std::nullopt;
    }
    if (auto name = after(id, "remote.auth:")) {
        return auth_action(app, *name, action);
    }
    if (auto index = after(id, "remote.device:")) {
        // A non-number falls through to the rules below, none of which takes this prefix.
        if (auto i = parse_index(*index)) {
            return device_action(app, *i, action);
        }
        return std::nullopt;
    }
    if (auto rest = after(id, "remote.connection:")) {
        return connection_action(app, *rest, action);
    }
    return fixed_action(app, id, action);
}

bool perform_access_action(RemoteApp& app, std::string_view target, const Action& action) {
    const Resolved effect = resolve_access_action(app, target, action);
    if (!effect) {
        return false;
    }
    std::visit(Overloaded{
                   [&](const ShellMessage& message) { app.handle(message); },
                   [&](const SetFieldText& edit) { set_field_text(app, edit); },
                   [&](const RevealRow& row) {
                       app.model.selected = row.id;
                       app.reveal_list_row(row.position, row.count);
                   },
               },
               *effect);
    return true;
}

}  // namespace remote
