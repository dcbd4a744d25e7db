// The accessibility tree: one builder per part of the screen, each reading the state and the
// hit regions of the last frame. A node tied to a message is placed where the first region with
// exactly that message was drawn; a node whose control was not drawn has no bounds.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "app/accessibility.hpp"
#include "app/form_state.hpp"
#include "app/list_layout.hpp"
#include "app/overloaded.hpp"
#include "app/remote_app.hpp"
#include "profile/validation.hpp"
#include "session/terminal_text.hpp"

namespace remote {
namespace {

using orvo_ui::Rect;
using orvo_ui::a11y::AccessNode;
using orvo_ui::a11y::Role;
using orvo_ui::a11y::State;

// The first region of the last frame for each message, found without walking every region for
// every node: regions are bucketed once by a hash of the message, and within a bucket kept in
// recording order.
class RegionIndex {
  public:
    explicit RegionIndex(const std::vector<HitRegion>& regions) : regions_(regions) {
        buckets_.reserve(regions.size());
        for (std::size_t i = 0; i < regions.size(); ++i) {
            buckets_[message_hash(regions[i].message)].push_back(i);
        }
    }

    std::optional<Rect> find(const ShellMessage& message) const {
        const auto bucket = buckets_.find(message_hash(message));
        if (bucket == buckets_.end()) {
            return std::nullopt;
        }
        for (std::size_t i : bucket->second) {
            if (regions_[i].message == message) {
                return regions_[i].rect;
            }
        }
        return std::nullopt;
    }

  private:
    // The tag and the payload; equal messages hash equal, and the bucket is checked with ==.
    static std::size_t message_hash(const ShellMessage& message) {
        std::size_t h = message.index() * 0x9E3779B97F4A7C15ull;
        const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
        std::visit(
            [&](const auto& m) {
                if constexpr (requires { m.id.bytes; }) {
                    for (std::uint8_t b : m.id.bytes)
                        mix(b);
                } else if constexpr (requires { m.field; }) {
                    mix(static_cast<std::uint64_t>(m.field));
                } else if constexpr (requires { m.kind; }) {
                    mix(static_cast<std::uint64_t>(m.kind));
                } else if constexpr (requires { m.auth; }) {
                    mix(static_cast<std::uint64_t>(m.auth));
                } else if constexpr (requires { m.index; }) {
                    mix(static_cast<std::uint64_t>(m.index));
                }
            },
            message);
        return h;
    }

    const std::vector<HitRegion>& regions_;
    std::unordered_map<std::size_t, std::vector<std::size_t>> buckets_;
};

bool focusable(Role role) {
    switch (role) {
        case Role::Button:
        case Role::ToggleButton:
        case Role::RadioButton:
        case Role::TextField:
        case Role::ListItem:
        case Role::Dialog:
            return true;
        default:
            return false;
    }
}

AccessNode node(std::string id, Role role, std::string label) {
    AccessNode n;
    n.id = std::move(id);
    n.role = role;
    n.label = std::move(label);
    n.states.set(State::Focusable, focusable(role));
    return n;
}

// A node that tools address by its id and that sits where `message`'s region was drawn.
AccessNode control(std::string id, Role role, std::string label, const ShellMessage& message,
                   const RegionIndex& regions) {
    AccessNode n = node(std::move(id), role, std::move(label));
    n.target = true;
    n.bounds = regions.find(message);
    return n;
}

AccessNode live_text(std::string id, std::string label) {
    AccessNode n = node(std::move(id), Role::Text, std::move(label));
    n.states.set(State::Live);
    return n;
}

AccessNode field_node(const RemoteApp& app, FieldId field, std::string label,
                      const RegionIndex& regions) {
    AccessNode n = control("remote.field:" + std::string(field_key(field)), Role::TextField,
                           std::move(label), msg::FocusField{field}, regions);
    n.value = app.model_text(field);
    n.states.set(State::Focused, app.model.focused_field == field);
    return n;
}

// --- navigation ---

AccessNode navigation(const RemoteApp& app, const RegionIndex& regions) {
    const auto& nav = app.chrome.nav;
    const bool explicitly_open = nav.nav_open == true;
    std::vector<AccessNode> children;
    if (nav.narrow) {
        AccessNode toggle = control("remote.nav.toggle", Role::Button,
                                    explicitly_open ? "Close navigation" : "Open navigation",
                                    msg::ToggleNavigation{}, regions);
        toggle.description = "Show Connections and Add connection";
        toggle.states.set(State::Expanded, explicitly_open);
        children.push_back(std::move(toggle));
    }
    if (!nav.narrow || explicitly_open) {
        children.push_back(control("remote.nav.list", Role::Button, "Connections",
                                   msg::ShowConnections{}, regions));
        children.push_back(control("remote.connection.new", Role::Button, "Add connection",
                                   msg::NewConnectionForm{}, regions));
    }
    return node("", Role::Toolbar, "Remote navigation").with_children(std::move(children));
}

// --- list page ---

std::string_view presence_words(Presence presence) {
    switch (presence) {
        case Presence::Online:
            return "online";
        case Presence::Offline:
            return "offline";
        case Presence::Unknown:
            break;
    }
    return "status unknown";
}

// Whether the row can connect, or why not: the specific problem of an incompatible profile.
std::string status_words(const ConnectionProfile& p, TransportAvailability availability) {
    if (availability == TransportAvailability::Ready) {
        return "ready to connect";
    }
    if (availability == TransportAvailability::InvalidProfile) {
        if (auto problem = target_problem(p.kind, p.host, p.auth)) {
            return *problem;
        }
    }
    return std::string(availability_text(availability, p.kind));
}

AccessNode list_row(const RemoteApp& app, const ConnectionProfile& p, const RegionIndex& regions) {
    const TransportAvailability availability = transport_availability(p);
    // "remote.connection:{uuid}:", written once for the row and its three controls.
    const std::string prefix = connection_node_id(p.id, "");
    std::string label = p.name;
    label += ", ";
    label += kind_label(p.kind);
    label += ", ";
    label += presence_words(p.presence);
    label += ", ";
    // The status texts are sentences; inside the row's comma-separated label their full stop
    // would run into ", last used".
    std::string status = status_words(p, availability);
    if (!status.empty() && status.back() == '.')
        status.pop_back();
    label += status;
    label += ", last used ";
    label += p.last_used;

    AccessNode row =
        control(prefix + "select", Role::ListItem, std::move(label), msg::Select{p.id}, regions);
    row.value = target_text(p);
    row.states.set(State::Selected, app.model.selected == p.id);

    std::vector<AccessNode> children;
    children.reserve(3);
    AccessNode star = control(prefix + "favorite", Role::ToggleButton,
                              p.favorite ? "Remove from favourites" : "Add to favourites",
                              msg::ToggleFavorite{p.id}, regions);
    star.states.set(State::Checked, p.favorite);
    children.push_back(std::move(star));
    children.push_back(control(prefix + "edit", Role::Button, "Edit connection",
                               msg::EditConnection{p.id}, regions));
    if (availability == TransportAvailability::Ready) {
        children.push_back(control(prefix + "connect", Role::Button, "Connect",
                                   msg::RequestConnect{p.id}, regions));
    }
    return std::move(row).with_children(std::move(children));
}

AccessNode list_page(const RemoteApp& app, const RegionIndex& regions) {
    std::vector<AccessNode> children;
    children.push_back(node("remote.list.heading", Role::Heading, "Remote Machines"));
    children.push_back(control("remote.connection.new", Role::Button, "New connection",
                               msg::NewConnectionForm{}, regions));
    AccessNode search = field_node(app, FieldId::Search, "Search saved connections", regions);
    search.description = "Shortcut: slash or Control F";
    children.push_back(std::move(search));

    const auto visible = app.visible_profiles();
    std::vector<AccessNode> rows;
    rows.reserve(visible.size());
    for (const ConnectionProfile* p : visible) {
        rows.push_back(list_row(app, *p, regions));
    }
    children.push_back(
        node("remote.list", Role::List, "Saved connections").with_children(std::move(rows)));
    if (visible.empty()) {
        children.push_back(live_text("remote.list.empty",
                                     app.model.profiles.empty()
                                         ? "No machines yet. Add a connection to reach it over "
                                           "SSH, VNC, or the Orvo relay."
                                         : "No machines match your search."));
    }
    return node("", Role::Group, "Connections").with_children(std::move(children));
}

// --- form page ---

constexpr ConnectionKind kOfferedKinds[] = {ConnectionKind::Ssh, ConnectionKind::Vnc,
                                            ConnectionKind::Orvo};

AccessNode protocol_group(const FormState& form, const RegionIndex& regions) {
    std::vector<AccessNode> options;
    for (ConnectionKind kind : kOfferedKinds) {
        AccessNode option =
            control("remote.kind:" + std::string(kind_document_text(kind)), Role::RadioButton,
                    std::string(kind_label(kind)), msg::SetKind{kind}, regions);
        option.states.set(State::Checked, form.kind == kind);
        options.push_back(std::move(option));
    }
    return node("remote.form.protocol", Role::Group, "Protocol").with_children(std::move(options));
}

AccessNode device_list(const RemoteApp& app, const RegionIndex& regions) {
    std::vector<AccessNode> options;
    const auto& devices = app.model.devices;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        AccessNode option = control("remote.device:" + std::to_string(i), Role::ListItem,
                                    devices[i].name, msg::PickDevice{i}, regions);
        option.value = devices[i].endpoint_id;
        option.description = devices[i].online ? "Online" : "Offline";
        option.states.set(State::Selected, devices[i].endpoint_id == app.model.form.host);
        options.push_back(std::move(option));
    }
    return node("remote.form.devices", Role::List, "Discovered Orvo devices")
        .with_children(std::move(options));
}

AccessNode auth_group(const FormState& form, const RegionIndex& regions) {
    std::vector<AccessNode> options;
    for (AuthMethod method : allowed_auth_methods(form.kind)) {
        AccessNode option =
            control("remote.auth:" + std::string(auth_identifier(method)), Role::RadioButton,
                    std::string(auth_label(method)), msg::SetAuth{method}, regions);
        option.states.set(State::Checked, form.auth == method);
        options.push_back(std::move(option));
    }
    return node("remote.form.authentication", Role::Group, "Authentication")
        .with_children(std::move(options));
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) {
            out += separator;
        }
        out += part;
    }
    return out;
}

AccessNode form_actions(const FormMode& mode, const RegionIndex& regions) {
    std::vector<AccessNode> buttons;
    buttons.push_back(
        control("remote.form.cancel", Role::Button, "Cancel", msg::CancelForm{}, regions));
    buttons.push_back(
        control("remote.form.save", Role::Button, "Save connection", msg::SaveForm{}, regions));
    if (mode.edit) {
        buttons.push_back(control(connection_node_id(*mode.edit, "delete"), Role::Button,
                                  "Delete connection", msg::RequestDelete{*mode.edit}, regions));
    }
    return node("remote.form.actions", Role::Toolbar, "Form actions")
        .with_children(std::move(buttons));
}

AccessNode form_page(const RemoteApp& app, const FormMode& mode, const RegionIndex& regions) {
    const FormState& form = app.model.form;
    const bool orvo = form.kind == ConnectionKind::Orvo;
    const std::string heading = mode.edit ? "Edit connection" : "New connection";
    std::vector<AccessNode> children;
    children.push_back(node("remote.form.heading", Role::Heading, heading));
    children.push_back(protocol_group(form, regions));
    if (form.kind == ConnectionKind::Rdp) {
        children.push_back(live_text("remote.form.legacy-rdp",
                                     "Legacy RDP profile. RDP has no client backend in this "
                                     "build; select SSH, VNC, or Orvo to migrate this profile."));
    }
    if (orvo) {
        children.push_back(device_list(app, regions));
        children.push_back(node("remote.form.orvo-authentication", Role::Text,
                                "Authentication: Orvo device identity. No password is stored or "
                                "requested."));
    }
    children.push_back(field_node(app, FieldId::Name, "Connection name", regions));
    children.push_back(
        field_node(app, FieldId::Host, orvo ? "Device node" : "Host name or IP address", regions));
    if (!orvo) {
        children.push_back(field_node(app, FieldId::Port, "Port", regions));
    }
    if (kind_keeps_user(form.kind)) {
        children.push_back(field_node(app, FieldId::User, "User name", regions));
    }
    if (!orvo) {
        children.push_back(field_node(app, FieldId::Group, "Group", regions));
        children.push_back(auth_group(form, regions));
    }
    const auto problems = visible_problems(validate_form(form), app.model.touch);
    if (!problems.empty()) {
        children.push_back(live_text("remote.form.problems", joined(problems, ". ")));
    }
    children.push_back(form_actions(mode, regions));
    return node("", Role::Group, heading).with_children(std::move(children));
}

// --- session page ---

std::string status_words(const std::optional<SessionStatus>& status) {
    if (!status) {
        return "Not connected";
    }
    return std::visit(
        Overloaded{
            [](const SessionStatus::Connecting&) -> std::string { return "Connecting"; },
            [](const SessionStatus::Connected&) -> std::string { return "Connected"; },
            [](const SessionStatus::Ended&) -> std::string { return "Session ended"; },
            [](const SessionStatus::Unavailable& s) { return "Not available: " + s.text; },
            [](const SessionStatus::Failed& s) { return "Connection failed: " + s.text; },
        },
        status->value);
}

AccessNode session_page(const RemoteApp& app, const Uuid& id, const RegionIndex& regions) {
    const ConnectionProfile* profile = app.find_profile(id);
    const std::optional<SessionStatus> status = app.session_status();
    const bool connected = status && status->is<SessionStatus::Connected>();
    std::vector<AccessNode> children;
    children.push_back(node("remote.session.heading", Role::Heading,
                            profile ? profile->name : std::string("Remote session")));
    children.push_back(live_text("remote.session.status", status_words(status)));
    if (connected) {
        const bool terminal = profile && profile->kind == ConnectionKind::Ssh;
        AccessNode surface =
            node("remote.session.surface", terminal ? Role::Terminal : Role::RemoteDesktop,
                 terminal ? "Interactive SSH terminal" : "Interactive remote desktop");
        surface.description = "Keyboard and pointer input are sent to the remote machine";
        // A screen reader reads the terminal as its visible text, one line per row.
        if (const vt::Terminal* screen = ssh_terminal(app.slot.live); screen && terminal) {
            surface.value = visible_text(*screen);
        }
        children.push_back(std::move(surface));
    }
    if (connected && profile && profile->kind != ConnectionKind::Ssh) {
        AccessNode scale = control("remote.session.scale", Role::ToggleButton,
                                   "Scale remote desktop to fit", msg::ToggleScale{}, regions);
        scale.states.set(State::Checked, app.slot.scale_to_fit);
        children.push_back(std::move(scale));
        children.push_back(control("remote.session.fullscreen", Role::Button,
                                   app.slot.fullscreen ? "Exit fullscreen" : "Enter fullscreen",
                                   msg::ToggleFullscreen{}, regions));
    }
    if (status && status->is<SessionStatus::Failed>()) {
        children.push_back(control(connection_node_id(id, "connect"), Role::Button,
                                   "Retry connection", msg::RequestConnect{id}, regions));
    }
    if (status && status->is<SessionStatus::Unavailable>()) {
        children.push_back(control(connection_node_id(id, "edit"), Role::Button, "Edit connection",
                                   msg::EditConnection{id}, regions));
    }
    children.push_back(control("remote.session.disconnect", Role::Button,
                               connected ? "Disconnect" : "Back to list", msg::Disconnect{},
                               regions));
    return node("", Role::Group, "Remote session").with_children(std::move(children));
}

// --- overlays ---

// What a screen reader says about a pending confirmation: a shorter body than the card's, with
// the same facts.
std::string dialog_description(const PendingConfirmation& confirmation) {
    return std::visit(
        Overloaded{
            [](const PendingConfirmation::Connect&) -> std::string {
                return "The target and access are rechecked before a remote session opens.";
            },
            [](const PendingConfirmation::TrustSshHostKey& c) -> std::string {
                return "Verify " + c.key.algorithm + " " + c.key.fingerprint +
                       " out of band. This device-private trust is checked again before "
                       "connecting.";
            },
            [](const PendingConfirmation::ForgetSshHostKey&) -> std::string {
                return "Remove this device-private pin, then reconnect to inspect a replacement "
                       "key before trusting it.";
            },
            [](const PendingConfirmation::Delete&) -> std::string {
                return "This removes the shared saved profile, not the remote machine.";
            },
        },
        confirmation.value);
}

AccessNode confirmation_dialog(const RemoteApp& app, const PendingConfirmation& confirmation,
                               const RegionIndex& regions) {
    const ConfirmationTexts texts =
        confirmation_texts(confirmation, app.find_profile(confirmation_target(confirmation)));
    AccessNode dialog = node("", Role::Dialog, texts.title);
    dialog.description = dialog_description(confirmation);
    dialog.bounds = app.chrome.bounds;
    dialog.states.set(State::Modal);
    std::vector<AccessNode> buttons;
    buttons.push_back(control("remote.confirmation.cancel", Role::Button, "Cancel",
                              msg::CancelConfirmation{}, regions));
    buttons.push_back(control("remote.confirmation.confirm", Role::Button, texts.confirm_label,
                              msg::Confirm{}, regions));
    return std::move(dialog).with_children(std::move(buttons));
}

AccessNode page(const RemoteApp& app, const RegionIndex& regions) {
    return std::visit(
        Overloaded{
            [&](const AppView::List&) { return list_page(app, regions); },
            [&](const AppView::Form& f) { return form_page(app, f.mode, regions); },
            [&](const AppView::Session& s) { return session_page(app, s.id, regions); },
        },
        app.model.view.value);
}

}  // namespace

std::string_view field_key(FieldId field) {
    switch (field) {
        case FieldId::Search:
            return "search";
        case FieldId::Name:
            return "name";
        case FieldId::Host:
            return "host";
        case FieldId::Port:
            return "port";
        case FieldId::User:
            return "user";
        case FieldId::Group:
            return "group";
    }
    return "";
}

std::optional<FieldId> field_from_key(std::string_view key) {
    for (FieldId field : kAllFields) {
        if (field_key(field) == key) {
            return field;
        }
    }
    return std::nullopt;
}

std::string connection_node_id(const Uuid& id, std::string_view verb) {
    std::string out = "remote.connection:" + id.to_string();
    out += ':';
    out += verb;
    return out;
}

AccessNode build_access_tree(const RemoteApp& app) {
    const RegionIndex regions(app.chrome.hit_regions);
    AccessNode root = node("", Role::Window, "Remote");
    root.bounds = app.chrome.bounds;
    std::vector<AccessNode> children;
    children.push_back(navigation(app, regions));
    children.push_back(page(app, regions));
    if (app.model.confirmation) {
        children.push_back(confirmation_dialog(app, *app.model.confirmation, regions));
    }
    if (app.model.notice) {
        children.push_back(live_text("remote.action.notice", *app.model.notice));
    }
    return std::move(root).with_children(std::move(children));
}

}  // namespace remote
